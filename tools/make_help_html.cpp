// Writes the help texts that the help dialog shows as HTML documents, so that
// the documents in docs/ never say anything else than the program:
//   make_help_html write <docs folder>
//   make_help_html check <docs folder> [<build folder>]
// "check" compares the documents with what "write" would make now and says how
// to regenerate them when they differ.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "ui/help_about.h"

namespace {

// The text field holds the address of the help text pointer, not the text itself; RenderHtml
// follows it twice to reach the characters.
struct HelpDocument {
    const char* fileName;
    const char* htmlLanguage;
    const char* const* text;
};

const HelpDocument HelpDocuments[] = {
    {"help-en.html", "en", &HelpTextEnglish},
    {"help-de.html", "de", &HelpTextGerman},
};

// Exit statuses of the process. An unreadable document counts as ExitOutOfDate in a check, so
// ExitIoError comes from "write" alone.
constexpr int ExitOk = 0;
constexpr int ExitOutOfDate = 1;
constexpr int ExitUsage = 2;
constexpr int ExitIoError = 3;

// Works in a single pass over the input, so the ampersand of a replacement is not escaped a second
// time. Bytes of multi-byte UTF-8 characters match none of the cases and pass through unchanged.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

// A paragraph is a run of lines between empty lines; its own line breaks are
// kept, since a block of short lines (a file listing) means them.
std::string RenderHtml(const HelpDocument& document) {
    std::string_view text = *document.text;
    // The first line is the title. Without a line break, find returns npos and substr takes the
    // whole text. The body loop also starts at offset 0, so the title line shows in the page as
    // well.
    const std::string_view title = text.substr(0, text.find('\n'));

    std::string html;
    html += "<!DOCTYPE html>\n";
    html += "<html lang=\"" + std::string(document.htmlLanguage) + "\">\n";
    html += "<head>\n<meta charset=\"utf-8\">\n";
    html += "<title>" + EscapeHtml(title) + "</title>\n";
    html +=
        "<style>body { font-family: sans-serif; max-width: 44em; margin: 2em auto; padding: 0 1em; "
        "line-height: 1.45; }</style>\n";
    html += "</head>\n<body>\n";

    bool inParagraph = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line break ends at the end of the text; start then becomes size +
        // 1, which ends the loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (line.empty()) {
            if (inParagraph) html += "</p>\n";
            inParagraph = false;
        } else {
            // For the lines a, b, empty, c: a opens a paragraph, b joins it after a break, the
            // empty line closes it and c opens the next. Further empty lines in a row add nothing.
            html += inParagraph ? "<br>\n" : "<p>";
            html += EscapeHtml(line);
            inParagraph = true;
        }
        start = end + 1;
    }
    // Text that does not end in an empty line leaves its last paragraph open.
    if (inParagraph) html += "</p>\n";
    html += "</body>\n</html>\n";
    return html;
}

std::string JoinPath(const std::string& folder, const char* name) {
    return folder + "/" + name;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
    // Binary mode here and in WriteWholeFile prevents line-end translation, so the check compares
    // the exact bytes that were written.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWholeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    // Closing flushes the buffer, so the stream state must be tested afterwards or a failure in
    // that last write would be missed.
    out.close();
    return static_cast<bool>(out);
}

int WriteDocuments(const std::string& folder) {
    for (const HelpDocument& document : HelpDocuments) {
        const std::string path = JoinPath(folder, document.fileName);
        // Stops at the first failure; documents earlier in the table have already been replaced by
        // then.
        if (!WriteWholeFile(path, RenderHtml(document))) {
            std::fprintf(stderr, "make_help_html: cannot write %s\n", path.c_str());
            return ExitIoError;
        }
    }
    return ExitOk;
}

int CheckDocuments(const std::string& folder, const std::string& buildFolder) {
    int result = ExitOk;
    for (const HelpDocument& document : HelpDocuments) {
        const std::string path = JoinPath(folder, document.fileName);
        std::string committed;
        if (ReadWholeFile(path, committed) && committed == RenderHtml(document)) continue;
        std::fprintf(stderr,
                     "%s is missing or out of date: it no longer matches the help text built into the program "
                     "(ui/help_texts.cpp).\nRegenerate it with\n    cmake --build %s --target help_html\n"
                     "and commit the files in docs/.\n",
                     path.c_str(), buildFolder.c_str());
        // The loop goes on after a mismatch, so one run reports all stale documents.
        result = ExitOutOfDate;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // With fewer than two arguments the mode stays empty, matches neither command and falls
    // through to the usage text.
    const std::string_view mode = argc >= 3 ? argv[1] : "";
    if (mode == "write" && argc == 3) return WriteDocuments(argv[2]);
    if (mode == "check" && (argc == 3 || argc == 4))
        return CheckDocuments(argv[2], argc == 4 ? argv[3] : "<build folder>");
    std::fprintf(stderr,
                 "usage: make_help_html write <docs folder>\n"
                 "       make_help_html check <docs folder> [<build folder>]\n");
    return ExitUsage;
}
