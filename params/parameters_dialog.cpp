// The parameters dialog: shows the current parameters and, on OK, writes the
// edited values back, each brought into its range.
#include "params/parameters_dialog.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "app/main_window.h"
#include "params/animation_parameters.h"
#include "ui/placement.h"
#include "ui/resources.h"

namespace {

constexpr LONG FieldTextCapacity = 19;  // at most 18 characters count
constexpr std::int32_t MinTiles = 1;
constexpr std::int32_t MaxTiles = 999;  // for columns, rows and the tile count
constexpr double MinGamma = 0.1;
constexpr double MaxGamma = 9.9;
constexpr ULONG CommandOk = DID_OK;

// A radio button and the value of its field that it stands for.
struct RadioChoice {
    ULONG control;
    std::int32_t value;
};

constexpr RadioChoice RotationChoices[] = {
    {CtlRotateNone, RotationNone},
    {CtlRotateLeft, RotationLeft},
    {CtlRotateRight, RotationRight},
};

constexpr RadioChoice DirectionChoices[] = {
    {CtlDirectionForward, Forward},
    {CtlDirectionBackward, Backward},
    {CtlDirectionBoth, ForwardBackward},
};

// An integer entry field, the field it shows, and its range on OK.
struct IntegerField {
    ULONG control;
    std::int32_t AnimationParameters::*field;
    std::int32_t low;
    std::int32_t high;
};

// In the order the fields are filled.
constexpr IntegerField ShownIntegerFields[] = {
    {CtlInterval, &AnimationParameters::intervalMs, MinIntervalMs, MaxIntervalMs},
    {CtlColumns, &AnimationParameters::columns, MinTiles, MaxTiles},
    {CtlRows, &AnimationParameters::rows, MinTiles, MaxTiles},
    {CtlWaitFirst, &AnimationParameters::waitFirst, 0, MaxWaitTicks},
    {CtlWaitLast, &AnimationParameters::waitLast, 0, MaxWaitTicks},
};

// In the order they are read on OK; the tile count comes after columns and
// rows, whose product bounds it.
constexpr IntegerField ReadIntegerFields[] = {
    {CtlInterval, &AnimationParameters::intervalMs, MinIntervalMs, MaxIntervalMs},
    {CtlWaitFirst, &AnimationParameters::waitFirst, 0, MaxWaitTicks},
    {CtlWaitLast, &AnimationParameters::waitLast, 0, MaxWaitTicks},
    {CtlColumns, &AnimationParameters::columns, MinTiles, MaxTiles},
    {CtlRows, &AnimationParameters::rows, MinTiles, MaxTiles},
    {CtlTileCount, &AnimationParameters::tileCount, MinTiles, MaxTiles},
};

std::string IntegerText(std::int32_t value) {
    return std::to_string(value);
}

// Two decimals and a point whatever the locale.
std::string GammaText(float gamma) {
    char digits[64];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, static_cast<double>(gamma), std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(digits, end) : std::string();
}

std::string FieldText(HWND dialog, ULONG control) {
    char text[FieldTextCapacity] = {};
    WinQueryDlgItemText(dialog, control, FieldTextCapacity, text);
    return text;
}

bool IsChecked(HWND dialog, ULONG control) {
    return WinSendDlgItemMsg(dialog, control, BM_QUERYCHECK, 0, 0) != 0;
}

void SetChecks(HWND dialog, const RadioChoice* choices, std::size_t count, std::int32_t value) {
    for (std::size_t i = 0; i < count; ++i)
        WinSendDlgItemMsg(dialog, choices[i].control, BM_SETCHECK, MPFROMSHORT(choices[i].value == value ? 1 : 0), 0);
}

MRESULT InitialiseDialog(HWND dialog) {
    AnimationParameters& p = CurrentParameters;
    // 1. Centred on the screen.
    CentreDialogOnScreen(dialog);
    // 2. Radio buttons; a value outside a group leaves it unchecked.
    SetChecks(dialog, RotationChoices, std::size(RotationChoices), p.rotation);
    SetChecks(dialog, DirectionChoices, std::size(DirectionChoices), p.direction);
    // 3. Entry fields.
    for (const IntegerField& f : ShownIntegerFields)
        WinSetDlgItemText(dialog, f.control, IntegerText(p.*f.field).c_str());
    WinSetDlgItemText(dialog, CtlGamma, GammaText(p.gamma).c_str());
    WinSetDlgItemText(dialog, CtlTileCount, IntegerText(p.tileCount).c_str());
    // 4. The procedure has set the focus.
    return 1;
}

void ApplyDialog(HWND dialog) {
    AnimationParameters& p = CurrentParameters;
    // 1. Rotation: the first checked button; none checked keeps the value.
    for (const RadioChoice& choice : RotationChoices) {
        if (IsChecked(dialog, choice.control)) {
            p.rotation = choice.value;
            break;
        }
    }
    // 2. Entry fields, each clamped silently.
    for (const IntegerField& f : ReadIntegerFields) {
        p.*f.field = std::clamp(ReadLikeAtoi(FieldText(dialog, f.control).c_str()), f.low, f.high);
    }
    p.tileCount = std::min(p.tileCount, p.columns * p.rows);
    const double gamma = std::clamp(ReadLikeStrtod(FieldText(dialog, CtlGamma).c_str()), MinGamma, MaxGamma);
    p.gamma = static_cast<float>(gamma);
    // 3. Direction: a later checked button wins; none checked plays forward.
    std::int32_t direction = 0;
    for (const RadioChoice& choice : DirectionChoices)
        if (IsChecked(dialog, choice.control)) direction = choice.value;
    p.direction = direction != 0 ? direction : Forward;
}

}  // namespace

int ShowParametersDialog() {
    return RunUiDialog(DialogParameters, TheMainWindow.frame, ParametersDialogProc);
}

MRESULT ParametersDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    switch (message) {
        case WM_INITDLG:
            return InitialiseDialog(dialog);
        case WM_COMMAND:
            // Only OK closes the dialog; Escape's cancel command does nothing.
            if (SHORT1FROMMP(mp1) != CommandOk) return 0;
            ApplyDialog(dialog);
            WinDismissDlg(dialog, CommandOk);
            return 0;
        default:
            return WinDefDlgProc(dialog, message, mp1, mp2);
    }
}
