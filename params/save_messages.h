// The messages around a save the user asked for: the question before an
// existing file is replaced, and the one when the file could not be written.
#pragma once

#include <string>

// Anything at the path counts, a link that points nowhere included;
// whether it can be opened does not matter.
bool SomethingAt(const std::string& path);

// The question (string questionId, its "%s" the file's name as the user sees
// it, a link by its own name) under caption captionId, read into at most
// questionCapacity bytes; true when the user says yes.
bool MayReplaceFile(const std::string& path, int questionId, int questionCapacity, int captionId);

// The save-error message of string textId.
void ShowSaveFailure(int textId);
