#pragma once

namespace velna::report {

// The model and the pages are in millimetres; these convert the units that
// layouts are often written in.
inline constexpr double kMmPerInch = 25.4;
inline constexpr double kMmPerPoint = 25.4 / 72.0;

constexpr double inchToMm(double inches) {
    return inches * kMmPerInch;
}
constexpr double mmToInch(double mm) {
    return mm / kMmPerInch;
}
constexpr double ptToMm(double points) {
    return points * kMmPerPoint;
}
constexpr double mmToPt(double mm) {
    return mm / kMmPerPoint;
}

// The unit a layout's own code speaks in.
enum class ReportUnit { Millimetre, Inch, Point };

constexpr double toMm(double value, ReportUnit unit) {
    switch (unit) {
        case ReportUnit::Inch:
            return inchToMm(value);
        case ReportUnit::Point:
            return ptToMm(value);
        case ReportUnit::Millimetre:
            break;
    }
    return value;
}

constexpr double fromMm(double mm, ReportUnit unit) {
    switch (unit) {
        case ReportUnit::Inch:
            return mmToInch(mm);
        case ReportUnit::Point:
            return mmToPt(mm);
        case ReportUnit::Millimetre:
            break;
    }
    return mm;
}

}  // namespace velna::report
