// What a decode that no one waits for (a reload) does otherwise: the
// library's first warning (damaged or missing data that it fills in) ends
// it, since such a picture is refused anyway and the rest would only cost
// time; and a file that cannot be opened fails without the message box, which
// would wait for an answer that no one knows to give.
#pragma once

#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

// While set, the first warning ends the decode through the error manager's
// error_exit, as a library error does. Set on the decoding thread, before
// the decode.
extern bool StopDecodeAtFirstWarning;
// While clear, a decoder fails on a file it cannot open without a word.
extern bool ShowUnopenableFileMessage;

// Replaces the emit_message of a manager that jpeg_std_error filled: it
// reports as the library's own does, and stops when asked.
void StopAtFirstWarningWhenAsked(jpeg_error_mgr& errors);

// Decodes unattended, or as usual, for as long as this lives.
class UnattendedDecodes {
public:
    explicit UnattendedDecodes(bool unattended)
        : stopped_(StopDecodeAtFirstWarning), shown_(ShowUnopenableFileMessage) {
        StopDecodeAtFirstWarning = unattended;
        ShowUnopenableFileMessage = !unattended;
    }
    ~UnattendedDecodes() {
        StopDecodeAtFirstWarning = stopped_;
        ShowUnopenableFileMessage = shown_;
    }
    UnattendedDecodes(const UnattendedDecodes&) = delete;
    UnattendedDecodes& operator=(const UnattendedDecodes&) = delete;

private:
    bool stopped_;
    bool shown_;
};
