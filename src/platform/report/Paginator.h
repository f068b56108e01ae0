#pragma once

#include "FormatSettings.h"
#include "Model.h"
#include "Page.h"

#include <QDateTime>

#include <memory>

namespace velna::report {

struct RunOptions {
    FormatSettings format;
    // The date and time system variables print; null means when the run starts.
    QDateTime printTime;
};

// One run of a report: turns the layout and its data into pages, one at a
// time, as they are asked for, so a viewer can show page 1 while the rest is
// still to come. The report's before-print event runs when the first page is
// asked for; band events run as their bands are laid out. The report and its
// data sets must outlive the paginator and must not change during the run
// except through its events.
//
// Rules: a band is never cut; the page header opens and the page footer closes
// every page (the footer at the bottom margin); group options as on Group;
// headers and footers kept with their detail rows as on Band; a
// kept-together sub-report that does not fit under what precedes it in its band
// starts on the next page, with its title. The page count is known once
// finished() is true.
//
// A failure (a data error, an exception from an event) propagates from the call
// that met it; every later call throws it again.
class Paginator {
  public:
    explicit Paginator(Report& report, RunOptions options = {});
    ~Paginator();
    Paginator(const Paginator&) = delete;
    Paginator& operator=(const Paginator&) = delete;

    Report& report() const;
    const RunOptions& options() const;

    // The page at a 0-based index, producing pages up to it; null when the
    // report ends before it. Throws ReportError for a released page.
    const Page* page(int index);
    // Produces at least one more page; false once the report is complete.
    bool produceNext();
    void produceAll();

    int pagesDone() const;
    bool finished() const;
    // Drops pages before `index` for a caller that streams them out.
    void releasePagesBefore(int index);

  private:
    class Engine;
    std::unique_ptr<Engine> engine_;
};

}  // namespace velna::report
