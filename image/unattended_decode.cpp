#include "image/unattended_decode.h"

bool StopDecodeAtFirstWarning = false;
bool ShowUnopenableFileMessage = true;

namespace {

// The first message code of this file's own, after the library's.
constexpr int StoppedMessage = 1001;
const char* const MessageTable[] = {
    "Decoding stopped at the first warning",
    nullptr,
};

using EmitMessage = void (*)(j_common_ptr, int);

EmitMessage StandardEmitMessage() {
    static const EmitMessage standard = [] {
        jpeg_error_mgr errors;
        return jpeg_std_error(&errors)->emit_message;
    }();
    return standard;
}

// A level below 0 is a warning; the others are trace messages.
void EmitOrStop(j_common_ptr common, int level) {
    (*StandardEmitMessage())(common, level);
    if (level >= 0 || !StopDecodeAtFirstWarning) return;
    jpeg_error_mgr* errors = common->err;
    errors->addon_message_table = MessageTable;
    errors->first_addon_message = StoppedMessage;
    errors->last_addon_message = StoppedMessage;
    errors->msg_code = StoppedMessage;
    (*errors->error_exit)(common);
}

}  // namespace

void StopAtFirstWarningWhenAsked(jpeg_error_mgr& errors) {
    (void)StandardEmitMessage();
    errors.emit_message = EmitOrStop;
}
