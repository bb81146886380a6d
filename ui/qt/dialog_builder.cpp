#include "ui/qt/dialog_builder.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/qt/menu_builder.h"
#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_window_system.h"

namespace {

constexpr double AverageCharsPerUnitX = 4.0;
constexpr double LinesPerUnitY = 8.0;
constexpr double OverflowMarginUnits = 3.0;  // room kept beyond a control that outgrew the template
constexpr USHORT BN_CLICKED = 1;
constexpr int GroupTitlePaddingPixels = 16;
constexpr int GroupContentsGapPixels = 2;
// A title bar's icon, its buttons and the space around its text.
constexpr int TitleBarDecorationPixels = 130;  // between a group box's frame line and its highest child
// The narrow number fields of the templates were drawn for a smaller system
// font; they are widened to show at least a value as wide as this one.
constexpr const char* EntryFieldSampleText = "0.00";
constexpr int EntryFieldFramePixels = 8;  // frame and text margins on both sides together

// A control's rectangle in pixels, origin at the dialog's lower-left
// corner, y upwards, as the template counts.
struct Box {
    double left;
    double bottom;
    double right;
    double top;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
};

enum class Growth { Right, Left, Both };

void GrowWidth(Box& box, double needed, Growth growth) {
    const double extra = needed - box.width();
    if (extra <= 0) return;
    switch (growth) {
        case Growth::Right:
            box.right += extra;
            break;
        case Growth::Left:
            box.left -= extra;
            break;
        case Growth::Both:
            box.left -= extra / 2;
            box.right += extra / 2;
            break;
    }
}

void GrowHeightAroundCentre(Box& box, double needed) {
    const double extra = needed - box.height();
    if (extra <= 0) return;
    box.bottom -= extra / 2;
    box.top += extra / 2;
}

Growth GrowthOfText(unsigned style) {
    if (style & CtlRight) return Growth::Left;
    if (style & CtlCentre) return Growth::Both;
    return Growth::Right;
}

Qt::Alignment AlignmentOf(unsigned style) {
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (style & CtlRight) horizontal = Qt::AlignRight;
    if (style & CtlCentre) horizontal = Qt::AlignHCenter;
    // A wrapped text starts at the top; a single line sits beside its field.
    return horizontal | ((style & CtlWordWrap) ? Qt::AlignTop : Qt::AlignVCenter);
}

// The width a push button needs for its text, without the style's habit of
// making every button at least 75 pixels wide.
int PushButtonWidth(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QFontMetrics metrics = button->fontMetrics();
    const QSize content(metrics.horizontalAdvance(QString(button->text()).remove(u'&')), metrics.height());
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, content, button).width();
}

class ControlFactory {
public:
    ControlFactory(QtWindowSystem* face, WindowObject* object, QDialog* dialog)
        : face_(face), object_(object), dialog_(dialog) {}

    // The control and its rectangle, grown to what its content needs.
    QWidget* Create(const ControlTemplate& control, Box& box) {
        const bool continuesGroup = control.kind == ControlKind::RadioButton && !(control.style & CtlGroupStart) &&
                                    previousKind_ == ControlKind::RadioButton && group_ != nullptr;
        if (control.kind == ControlKind::RadioButton && !continuesGroup) {
            group_ = new QButtonGroup(dialog_);
            group_->setExclusive(true);
        }
        previousKind_ = control.kind;
        switch (control.kind) {
            case ControlKind::PushButton:
                return PushButton(control, box);
            case ControlKind::RadioButton:
                return RadioButton(control, box);
            case ControlKind::GroupBox:
                return GroupBox(control, box);
            case ControlKind::Text:
                return Text(control, box);
            case ControlKind::EntryField:
                return EntryField(control, box);
            case ControlKind::MultiLineEntry:
                return MultiLineEntry(control);
        }
        return nullptr;
    }

private:
    QWidget* PushButton(const ControlTemplate& control, Box& box) {
        auto* button = new QPushButton(MenuItemText(control.text), dialog_);
        if (control.style & CtlDefault) button->setDefault(true);
        GrowWidth(box, PushButtonWidth(button), Growth::Both);
        GrowHeightAroundCentre(box, button->minimumSizeHint().height());
        const ULONG id = static_cast<ULONG>(control.id);
        QtWindowSystem* face = face_;
        WindowObject* object = object_;
        QObject::connect(button, &QPushButton::clicked, button, [face, object, id] {
            face->Call(object, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(id)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
        });
        return button;
    }

    QWidget* RadioButton(const ControlTemplate& control, Box& box) {
        auto* button = new QRadioButton(MenuItemText(control.text), dialog_);
        // The group decides, not the parent: rotation and direction share it.
        button->setAutoExclusive(false);
        group_->addButton(button);
        GrowWidth(box, button->sizeHint().width(), Growth::Right);
        GrowHeightAroundCentre(box, button->sizeHint().height());
        const USHORT id = static_cast<USHORT>(control.id);
        QtWindowSystem* face = face_;
        WindowObject* object = object_;
        QObject::connect(button, &QRadioButton::clicked, button,
                         [face, object, id] { face->Call(object, WM_CONTROL, MPFROM2SHORT(id, BN_CLICKED), 0); });
        return button;
    }

    QWidget* GroupBox(const ControlTemplate& control, Box& box) {
        auto* group = new QGroupBox(MenuItemText(control.text), dialog_);
        GrowWidth(box, group->fontMetrics().horizontalAdvance(group->title()) + GroupTitlePaddingPixels, Growth::Right);
        return group;
    }

    QWidget* Text(const ControlTemplate& control, Box& box) {
        auto* label = new QLabel(dialog_);
        // Outside text never becomes markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(FromLayerText(control.text));
        label->setAlignment(AlignmentOf(control.style));
        if (control.style & CtlWordWrap) {
            label->setWordWrap(true);
            // More lines than the template allows grow upwards, away from
            // the buttons that templates put below their texts.
            const double needed = label->heightForWidth(static_cast<int>(box.width()));
            if (needed > box.height()) box.top = box.bottom + needed;
        } else {
            GrowWidth(box, label->sizeHint().width(), GrowthOfText(control.style));
            GrowHeightAroundCentre(box, label->sizeHint().height());
        }
        return label;
    }

    QWidget* EntryField(const ControlTemplate& control, Box& box) {
        auto* field = new QLineEdit(FromLayerText(control.text), dialog_);
        if (control.style & CtlReadOnly) field->setReadOnly(true);
        const QString sample = QString::fromLatin1(EntryFieldSampleText);
        GrowWidth(box, field->fontMetrics().horizontalAdvance(sample) + EntryFieldFramePixels, Growth::Right);
        GrowHeightAroundCentre(box, field->minimumSizeHint().height());
        return field;
    }

    QWidget* MultiLineEntry(const ControlTemplate& control) {
        auto* field = new QPlainTextEdit(dialog_);
        field->setPlainText(FromLayerText(control.text));
        if (control.style & CtlReadOnly) {
            field->setReadOnly(true);
            // Read-only, yet the keyboard still scrolls and selects.
            field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        }
        field->setLineWrapMode((control.style & CtlWordWrap) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        field->setVerticalScrollBarPolicy((control.style & CtlVScroll) ? Qt::ScrollBarAlwaysOn
                                                                       : Qt::ScrollBarAlwaysOff);
        field->setFrameShape((control.style & CtlBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
        field->setTabChangesFocus(true);
        return field;
    }

    QtWindowSystem* face_;
    WindowObject* object_;
    QDialog* dialog_;
    QButtonGroup* group_ = nullptr;
    ControlKind previousKind_ = ControlKind::Text;
};

// The width a title bar needs for the dialog's title: the text in a bold
// face (as window managers draw titles) and the icon and buttons beside it.
double TitleBarWidth(const QDialog* dialog) {
    QFont font = dialog->font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(dialog->windowTitle()) + TitleBarDecorationPixels;
}

struct Placed {
    QWidget* widget;
    Box box;
};

bool Inside(const Box& inner, const Box& outer) {
    const double x = (inner.left + inner.right) / 2;
    const double y = (inner.bottom + inner.top) / 2;
    return x > outer.left && x < outer.right && y > outer.bottom && y < outer.top;
}

// Where the group box's children may go, counted down from its top edge.
int ContentsTop(QGroupBox* group, const Box& box) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = group->alignment();
    option.rect = QRect(0, 0, static_cast<int>(std::lround(box.width())), static_cast<int>(std::lround(box.height())));
    return group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, group).top();
}

// The platform draws a group box's title on its frame line; a Qt style may
// draw it above the line, which then cuts through the controls that the
// template put right below the title. Such a box grows upwards until its
// children sit below the line, and whatever lies above it moves up as far.
// Boxes side by side (one top in the template) grow alike and stay level.
void MakeRoomForGroupTitles(std::vector<Placed>& placed) {
    constexpr double SameTopPixels = 0.5;
    std::vector<std::size_t> groups;
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (qobject_cast<QGroupBox*>(placed[i].widget) != nullptr) groups.push_back(i);
    // The lowest row first: a row moves up with whatever grows below it.
    std::sort(groups.begin(), groups.end(),
              [&](std::size_t a, std::size_t b) { return placed[a].box.top < placed[b].box.top; });
    for (std::size_t first = 0; first < groups.size();) {
        const double top = placed[groups[first]].box.top;
        std::size_t end = first;
        while (end < groups.size() && placed[groups[end]].box.top - top < SameTopPixels) ++end;
        std::vector<bool> inRow(placed.size(), false);
        double grow = 0;
        for (std::size_t k = first; k < end; ++k) {
            const std::size_t g = groups[k];
            const Box& box = placed[g].box;
            inRow[g] = true;
            double highestChild = box.bottom;
            for (std::size_t i = 0; i < placed.size(); ++i) {
                if (i == g || qobject_cast<QGroupBox*>(placed[i].widget) != nullptr || !Inside(placed[i].box, box))
                    continue;
                inRow[i] = true;
                highestChild = std::max(highestChild, placed[i].box.top);
            }
            const int contentsTop = ContentsTop(qobject_cast<QGroupBox*>(placed[g].widget), box);
            grow = std::max(grow, highestChild + GroupContentsGapPixels + contentsTop - box.top);
        }
        if (grow > 0) {
            for (std::size_t k = first; k < end; ++k) placed[groups[k]].box.top += grow;
            for (std::size_t i = 0; i < placed.size(); ++i) {
                if (inRow[i] || placed[i].box.bottom < top - SameTopPixels) continue;
                placed[i].box.bottom += grow;
                placed[i].box.top += grow;
            }
        }
        first = end;
    }
}

}  // namespace

DialogUnits DialogUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    return DialogUnits{metrics.averageCharWidth() / AverageCharsPerUnitX, metrics.height() / LinesPerUnitY};
}

QSize BuildDialogControls(QtWindowSystem* face, WindowObject* object, const DialogTemplate& dialogTemplate,
                          QDialog* dialog) {
    const DialogUnits units = DialogUnitsOf(dialog->font());
    std::vector<Placed> placed;
    ControlFactory factory(face, object, dialog);
    for (const ControlTemplate& control : dialogTemplate.controls) {
        Box box{control.x * units.x, control.y * units.y, (control.x + control.cx) * units.x,
                (control.y + control.cy) * units.y};
        QWidget* widget = factory.Create(control, box);
        if (widget == nullptr) continue;
        placed.push_back(Placed{widget, box});
        if (control.id != NoControlId) object->controls.emplace_back(static_cast<ULONG>(control.id), widget);
    }

    MakeRoomForGroupTitles(placed);

    // The inside holds the template's area and every control, with a margin
    // beyond a control that outgrew it.
    Box inside{0, 0, dialogTemplate.cx * units.x, dialogTemplate.cy * units.y};
    for (const Placed& control : placed) {
        if (control.box.left < inside.left) inside.left = control.box.left - OverflowMarginUnits * units.x;
        if (control.box.bottom < inside.bottom) inside.bottom = control.box.bottom - OverflowMarginUnits * units.y;
        if (control.box.right > inside.right) inside.right = control.box.right + OverflowMarginUnits * units.x;
        if (control.box.top > inside.top) inside.top = control.box.top + OverflowMarginUnits * units.y;
    }
    // Wide enough for the window manager to show the whole title.
    const double titleExtra = TitleBarWidth(dialog) - inside.width();
    if (titleExtra > 0) {
        inside.left -= titleExtra / 2;
        inside.right += titleExtra / 2;
    }
    const int width = static_cast<int>(std::lround(inside.width()));
    const int height = static_cast<int>(std::lround(inside.height()));

    // Qt counts from the top: flip each rectangle inside the final height.
    for (const Placed& control : placed) {
        const int left = static_cast<int>(std::lround(control.box.left - inside.left));
        const int right = static_cast<int>(std::lround(control.box.right - inside.left));
        const int top = height - static_cast<int>(std::lround(control.box.top - inside.bottom));
        const int bottom = height - static_cast<int>(std::lround(control.box.bottom - inside.bottom));
        control.widget->setGeometry(left, top, right - left, bottom - top);
        // A group box frames the controls inside it; it must not cover them.
        if (qobject_cast<QGroupBox*>(control.widget) != nullptr) control.widget->lower();
    }
    return QSize(width, height);
}
