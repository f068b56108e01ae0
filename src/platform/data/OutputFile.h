#pragma once

#include <QIODevice>
#include <QString>

#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace velna::data {

// A file that could not be written, read or replaced; the message names the
// file and the system's reason, and is meant for the user as it stands.
class FileError : public std::runtime_error {
  public:
    FileError(const QString& message, int systemError = 0);
    QString message() const { return message_; }
    // The errno behind it, 0 when there is none.
    int systemError() const { return systemError_; }

  private:
    QString message_;
    int systemError_;
};

// Throws FileError (the message names the file and why) when `target` cannot
// become a file we write: it exists and is not a regular file (a folder, a
// device, a FIFO, a socket; links followed), or its folder does not exist.
// Cheap: a program checks its outputs with it before any work.
void checkOutputTarget(const QString& target);

// A file written whole or not at all. The bytes go to a new temporary file in
// the target's own folder (so that the last step is a rename on one file
// system); finish() flushes it, syncs it to the disk and checks every write,
// and commit() renames it over the target. Until then the target keeps its
// earlier bytes; destroyed uncommitted, the temporary file is removed. A
// symbolic link as target is followed: the file it names is replaced.
//
// The temporary file is named ".<target's name>.<host>.<process id>.<random>.velna-tmp",
// so that what a killed run left is recognisable: each new OutputFile removes
// those of its own target that this user's runs on this host left and whose
// process no longer exists.
class OutputFile {
  public:
    // Throws FileError as checkOutputTarget does, or when the folder cannot
    // take a new file.
    explicit OutputFile(const QString& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the bytes go. A failed write stays failed: later writes fail too,
    // and finish() reports the first failure even when the writer ignored it.
    QIODevice& device();
    const QString& target() const { return target_; }

    // Flushes, syncs and closes the temporary file; throws FileError with the
    // first failure. Calling it again does nothing.
    void finish();
    // finish(), then the rename over the target.
    void commit();
    // Drops the temporary file; the target stays as it was.
    void discard() noexcept;

  private:
    friend void commitTogether(std::initializer_list<OutputFile*> files);
    class Device;
    QString target_;  // as the caller named it, for messages
    QString real_;    // the file replaced, links followed
    QString temporary_;
    std::unique_ptr<Device> device_;
    int slot_ = -1;
    bool finished_ = false;
};

// Commits several files as one: all are finished first (any failure leaves
// every target as it was), then renamed over their targets with the usual
// termination signals held back; when a rename fails, the targets already
// replaced get their earlier bytes again.
void commitTogether(std::initializer_list<OutputFile*> files);

// For a program that writes files: SIGINT, SIGTERM and SIGHUP then remove the
// temporary files of every uncommitted OutputFile before the process ends as
// the signal asks. A signal the process ignores stays ignored. A library
// inside someone else's process never calls this: the signals are its host's.
void removeOutputFilesOnSignals();

// The system's reason for `systemError` in the user's words.
QString systemErrorText(int systemError);

}  // namespace velna::data
