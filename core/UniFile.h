// File access for page files with one sticky status code: the first failure is kept
// and every later operation does nothing, so a load or save ends in one message.
//
// Threads: whoever opened it (the user-interface thread for page loads and saves).
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class CAtomicFile;
class QFile;
class QFileDevice;

enum FileStatus : int {
    StatusOk = 0,
    StatusOpenFailed = 1,
    StatusWriteFailed = 2,
    StatusCorrupt = 3,
    StatusUnknownVersion = 4,
};

class CUniFile {
public:
    CUniFile();
    ~CUniFile();
    CUniFile(const CUniFile&) = delete;
    CUniFile& operator=(const CUniFile&) = delete;

    // Opens for reading. Status must be StatusOpenFailed beforehand (the caller sets
    // it); it becomes StatusOk when the open succeeds. Only a regular file opens: a
    // FIFO or a device is refused without blocking.
    bool OpenRead(const QString& path);
    // Opens for writing into a temporary file beside path; Commit() puts it in place
    // of path only when every write, the flush and the sync succeeded, so a failed
    // save never destroys the file it was meant to replace. A path that names a
    // device, FIFO or folder is refused.
    bool OpenWrite(const QString& path);
    // Writes the temporary file over the target; a failure sets StatusWriteFailed.
    bool Commit();
    // Closes; an uncommitted written file is discarded.
    void Close();

    // Longest counted string read: the longest path Windows allows, far beyond any
    // format or group name.
    static constexpr int MaxStringLength = 32767;

    bool ReadBytes(void* buffer, int64_t n);
    bool WriteBytes(const void* buffer, int64_t n);
    // Counted string: int32 count of UTF-16 code units, then the units. A count that
    // fails CheckCount (under field, with maxLength) is corrupt before anything is
    // allocated; out is changed only when the whole string was read.
    bool ReadString(QString& out, const char* field = "string length", int maxLength = MaxStringLength);
    // Passes over a counted string under the same checks, keeping nothing.
    bool SkipString(const char* field = "string length", int maxLength = MaxStringLength);
    bool WriteString(const QString& text);
    // Skips n bytes that must lie within the file.
    bool Skip(int64_t n);

    // Checks a length or count taken from the file before anything is sized or
    // looped by it: count items of at least itemBytes bytes each (0: no size) must
    // not be negative, above limit, or more than the rest of the file can hold. A
    // file that holds gigabytes (a sparse one costs a few blocks of disk) still
    // meets the limit. On failure the status is corrupt and Reason names field,
    // the value and the bound it broke.
    bool CheckCount(const char* field, int64_t count, int64_t limit, int64_t itemBytes);
    // Makes the status corrupt for reason, unless an earlier failure set it.
    bool Refuse(const QString& reason);

    bool Seek(int64_t position);
    int64_t Position() const;
    int64_t Length() const;
    // Bytes from the position to the end of the file.
    int64_t Remaining() const;

    int Status = StatusOpenFailed;
    // What made a read corrupt, in words for the message after the path ("rich text
    // length 2147483647 is above the limit of 67108864"); empty when the failure has
    // no cause to tell beyond its status. Kept from the first failure, like Status.
    QString Reason;

private:
    std::unique_ptr<QFile> reader_;
    std::unique_ptr<CAtomicFile> writer_;
    QFileDevice* file_ = nullptr;  // the one of the two that is open
};
