#include "TextValues.h"

#include <QHash>
#include <QTimeZone>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace velna::data {

QByteArray formatDateText(const QDate& date) {
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d 00:00:00", date.year(),
                                date.month(), date.day());
    return QByteArray(buf, n);
}

QByteArray formatDateTimeText(const QDateTime& dateTime) {
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(),
                          d.day(), t.hour(), t.minute(), t.second());
    if (t.msec() != 0) {
        n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%03d", t.msec());
    }
    return QByteArray(buf, n);
}

QByteArray formatDoubleText(double value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return QByteArray(buf, static_cast<qsizetype>(result.ptr - buf));
}

namespace {

bool readDigits(std::string_view text, size_t pos, size_t count, int& out) {
    if (pos + count > text.size()) {
        return false;
    }
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

namespace {

// The local date-time a wall clock showed at `date` and `time`. Where a change
// to daylight saving skipped that time (where it came at midnight, as Brazil's
// did until 2019, the first hour of the day, so a plain date of that day too),
// Qt 6.4 has no local time for it and gives an invalid value, which would make
// a stored date vanish. It is read with the offset in force before the change
// instead: the instant the clock, set forward, showed as that much later, as
// Qt itself does from 6.7 on.
QDateTime wallClock(const QDate& date, const QTime& time) {
    QDateTime value(date, time);
    if (value.isValid()) {
        return value;
    }
    const qint64 asUtc = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    // A day earlier is before the change and after any earlier one.
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(asUtc - 86400000).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(asUtc - qint64{offsetBefore} * 1000);
}

}  // namespace

namespace {

// Building a local date-time makes the C library look at the zone file again
// (Qt calls tzset(), and mktime() does once more): without TZ in the
// environment that is a stat of /etc/localtime each time, which made reading
// a result's date columns cost more than the rest of the fetch. The
// environment is the host's, so instead each date-time is built once: a
// plant's date columns repeat (a day's invoices share their date, a
// parameter its value), and the values already built are kept by their
// wall-clock time and handed back. The table forgets everything when it
// reaches its size, so it never holds more than a few megabytes, and when the
// process's TZ changes, since the same wall clock is then another instant.
class LocalDateTimeCache {
  public:
    QDateTime get(const QDate& date, const QTime& time) {
        const qint64 key = date.toJulianDay() * kMsecsPerDay + time.msecsSinceStartOfDay();
        std::lock_guard lock(mutex_);
        // The C library reads TZ at every conversion too.
        const char* tz = std::getenv("TZ");
        if (zoneSet_ != (tz != nullptr) || (tz != nullptr && zone_ != tz)) {
            built_.clear();
            zoneSet_ = tz != nullptr;
            zone_ = tz != nullptr ? tz : "";
        }
        if (const auto found = built_.constFind(key); found != built_.cend()) {
            return *found;
        }
        if (built_.size() >= kMostKept) {
            built_.clear();
        }
        return *built_.insert(key, wallClock(date, time));
    }

  private:
    static constexpr qint64 kMsecsPerDay = 86400000;
    static constexpr qsizetype kMostKept = 65536;
    std::mutex mutex_;
    QHash<qint64, QDateTime> built_;
    // The TZ the values were built under: whether it was set, and its text.
    bool zoneSet_ = false;
    std::string zone_;
};

}  // namespace

std::optional<QDateTime> localDateTime(int year, int month, int day, int hour, int minute,
                                       int second, int msec) {
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    static LocalDateTimeCache cache;
    return cache.get(date, time);
}

std::optional<QDateTime> parseDateTimeText(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    if (!readDigits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' ||
        !readDigits(text, 5, 2, month) || text[7] != '-' || !readDigits(text, 8, 2, day)) {
        return std::nullopt;
    }
    size_t pos = 10;
    if (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) {
        if (!readDigits(text, pos + 1, 2, hour) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
            !readDigits(text, pos + 4, 2, minute)) {
            return std::nullopt;
        }
        pos += 6;
        if (pos < text.size() && text[pos] == ':') {
            if (!readDigits(text, pos + 1, 2, second)) {
                return std::nullopt;
            }
            pos += 3;
            if (pos < text.size() && text[pos] == '.') {
                ++pos;
                int scale = 100;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    msec += (text[pos] - '0') * scale;
                    scale /= 10;
                    ++pos;
                }
            }
        }
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return localDateTime(year, month, day, hour, minute, second, msec);
}

std::optional<double> parseDoubleText(std::string_view text) {
    double v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return v;
}

std::optional<qint64> parseIntegerText(std::string_view text) {
    qint64 v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return v;
}

}  // namespace velna::data
