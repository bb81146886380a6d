#include "app/film_export.h"

#include <string_view>
#include <vector>

#include "app/film_order.h"
#include "app/film_save_dialog.h"
#include "app/frame_title.h"
#include "app/main_window.h"
#include "image/pixel_image.h"
#include "image/webp_film.h"
#include "params/animation_parameters.h"
#include "params/safe_file_write.h"
#include "params/save_messages.h"
#include "ui/preview_settings.h"
#include "ui/resources.h"

namespace {

constexpr int QuestionTextCapacity = 200;
constexpr int ProgressTextCapacity = 100;

// The loop's frames on the tiles of the table; empty when a tile is missing.
std::vector<WebPFilmFrame> FilmOfTable() {
    AnimationParameters parameters = CurrentParameters;
    parameters.tileCount = FrameTableTiles;  // the tiles there are
    std::vector<WebPFilmFrame> frames;
    for (const FilmFrame& frame : FilmLoop(parameters)) {
        if (!TilePresent(frame.tile)) return {};
        frames.push_back(WebPFilmFrame{&FrameTable[frame.tile], frame.durationMs});
    }
    return frames;
}

}  // namespace

FilmSaveResult WriteShownFilm(HWND owner, const std::string& path) {
    const std::vector<WebPFilmFrame> frames = FilmOfTable();
    if (frames.empty()) return FilmSaveResult::Failed;

    // Encoded in memory under the progress window; the file comes only
    // once the whole film is there.
    char text[ProgressTextCapacity] = {};
    LoadUiString(StringFilmProgress, text, sizeof text);
    HWND progress = WinCreateProgressWindow(owner, MainWindowTitle, text);
    WinUpdateProgressWindow(progress, 0, static_cast<ULONG>(frames.size()));
    std::vector<std::uint8_t> bytes;
    const WebPFilmResult encoded = EncodeWebPFilm(
        frames, Preview.zoomFactor,
        // Without a progress window the film is still saved.
        [progress](std::size_t done, std::size_t total) {
            return progress == nullptr ||
                   WinUpdateProgressWindow(progress, static_cast<ULONG>(done), static_cast<ULONG>(total)) != 0;
        },
        bytes);
    WinDestroyWindow(progress);

    if (encoded == WebPFilmResult::Cancelled) return FilmSaveResult::Cancelled;
    if (encoded != WebPFilmResult::Encoded) return FilmSaveResult::Failed;
    const std::string_view film(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!WriteFileSafely(path, {film})) return FilmSaveResult::Failed;
    return FilmSaveResult::Written;
}

bool SaveFilmAsWebP(HWND client) {
    // Only a film that is there, to a name the user confirms.
    if (!AnimationShown()) return false;
    std::string path;
    if (!ChooseFilmFile(client, ShownAnimationPath, path)) return false;
    if (SomethingAt(path) && !MayReplaceFile(path, StringFilmExistsQuestion, QuestionTextCapacity, StringFilmCaption))
        return false;
    // A cancel is the user's; anything else that keeps the file from being
    // written gets the message.
    const FilmSaveResult result = WriteShownFilm(client, path);
    if (result == FilmSaveResult::Failed) ShowSaveFailure(StringFilmSaveError);
    return result == FilmSaveResult::Written;
}
