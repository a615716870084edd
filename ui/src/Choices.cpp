/*
 * Wraps Qt's check box, radio button, group box and combo box as controls. Each constructor
 * creates the widget and makes it both outer widget and client; each destructor detaches it, so
 * later events find no control. Qt does the painting and the mouse and key handling, and its
 * signals are passed on as OnClick, OnChange and OnCloseUp. Captions, items and check marks are
 * kept in the Qt widget alone and read from there.
 */
#include "ui/Choices.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include "Bridge.h"

namespace ui {

namespace {
// Qt controls keep their own painting, mouse and keys.
template <class Base>
class Native : public QtMouseBridged<Base> {
public:
    using QtMouseBridged<Base>::QtMouseBridged;

protected:
    // Goes straight to the Qt class, so the control's KeyDown and KeyPress do not run for these
    // widgets. Key releases still pass through Bridged.
    void keyPressEvent(QKeyEvent* e) override { Base::keyPressEvent(e); }
};
QWidget* ParentOf(Control* parent) { return parent ? parent->clientWidget() : nullptr; }
// The cast is unchecked: W must be the Qt class that the control's constructor created, or a base
// of it.
template <class W>
W* Widget(const Control* c) {
    return static_cast<W*>(c->outerWidget());
}
template <class W>
void Detach(Control* c) {
    static_cast<Native<W>*>(c->outerWidget())->detach();
}
}  // namespace

CheckBox::CheckBox(Control* parent) : Control(new Native<QCheckBox>(this, ParentOf(parent)), nullptr) {
    SetClient(outerWidget());
    // Qt emits clicked for the user and for click(), not for setChecked(). So Click() runs OnClick
    // and SetChecked() does not.
    QObject::connect(Widget<QCheckBox>(this), &QCheckBox::clicked, [this] {
        if (OnClick) OnClick(*this);
    });
}
CheckBox::~CheckBox() { Detach<QCheckBox>(this); }
void CheckBox::SetCaption(const std::string& c) { Widget<QCheckBox>(this)->setText(QString::fromStdString(c)); }
bool CheckBox::Checked() const { return Widget<QCheckBox>(this)->isChecked(); }
void CheckBox::SetChecked(bool on) { Widget<QCheckBox>(this)->setChecked(on); }
void CheckBox::Click() { Widget<QCheckBox>(this)->click(); }

RadioButton::RadioButton(Control* parent) : Control(new Native<QRadioButton>(this, ParentOf(parent)), nullptr) {
    SetClient(outerWidget());
    QObject::connect(Widget<QRadioButton>(this), &QRadioButton::clicked, [this] {
        if (OnClick) OnClick(*this);
    });
}
RadioButton::~RadioButton() { Detach<QRadioButton>(this); }
void RadioButton::SetCaption(const std::string& c) {
    Widget<QRadioButton>(this)->setText(QString::fromStdString(c));
}
bool RadioButton::Checked() const { return Widget<QRadioButton>(this)->isChecked(); }
// Qt keeps radio buttons with the same parent exclusive, so checking one unchecks its neighbour,
// without an OnClick for either.
void RadioButton::SetChecked(bool on) { Widget<QRadioButton>(this)->setChecked(on); }
void RadioButton::Click() { Widget<QRadioButton>(this)->click(); }

GroupBox::GroupBox(Control* parent) : Control(new Native<QGroupBox>(this, ParentOf(parent)), nullptr) {
    SetClient(outerWidget());
}
GroupBox::~GroupBox() { Detach<QGroupBox>(this); }
void GroupBox::SetCaption(const std::string& c) { Widget<QGroupBox>(this)->setTitle(QString::fromStdString(c)); }

namespace {
// Tells its control when the list closes.
class ComboWidget : public Native<QComboBox> {
public:
    using Native<QComboBox>::Native;
    // The list is closed before OnCloseUp runs. DropDown(false) comes through here too, and so
    // calls the handler even when the list was not open.
    void hidePopup() override {
        Native<QComboBox>::hidePopup();
        if (auto* c = static_cast<ComboBox*>(control())) {
            if (c->OnCloseUp) c->OnCloseUp(*c);
        }
    }
};
}  // namespace

ComboBox::ComboBox(Control* parent) : Control(new ComboWidget(this, ParentOf(parent)), nullptr) {
    SetClient(outerWidget());
    auto* box = Widget<QComboBox>(this);
    box->setEditable(true);
    // Without this, Return in the edit field would add the typed text to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    // Two signals feed OnChange, and the mode decides which one counts: the text for an editable
    // box, the index for a plain list. Picking an item in an editable box changes both but is
    // reported through the text only.
    QObject::connect(box, &QComboBox::editTextChanged, [this, box] {
        if (box->isEditable() && OnChange) OnChange(*this);
    });
    QObject::connect(box, &QComboBox::currentIndexChanged, [this, box] {
        if (!box->isEditable() && OnChange) OnChange(*this);
    });
}
ComboBox::~ComboBox() {
    // The slots above use this control, so signals are silenced before it goes.
    outerWidget()->blockSignals(true);
    Detach<QComboBox>(this);
}
void ComboBox::SetDropDownList(bool list) { Widget<QComboBox>(this)->setEditable(!list); }
int ComboBox::ItemIndex() const {
    auto* box = Widget<QComboBox>(this);
    // Qt may keep the index of the last picked item while the user types. If item 2 is "abc" and
    // the field now reads "abcd", the answer is -1, not 2.
    if (box->isEditable() && box->currentIndex() >= 0 && box->itemText(box->currentIndex()) != box->currentText())
        return -1;
    return box->currentIndex();
}
void ComboBox::SetItemIndex(int index) {
    auto* box = Widget<QComboBox>(this);
    // An index past the end selects nothing, the same as -1.
    box->setCurrentIndex(index < box->count() ? index : -1);
    if (index < 0 && box->isEditable()) box->setEditText(QString());
}
void ComboBox::SetMaxLength(int length) {
    // Only an editable box has a line edit; a plain list ignores the call. The limit belongs to
    // that line edit, so set it after SetDropDownList.
    if (QLineEdit* e = Widget<QComboBox>(this)->lineEdit()) e->setMaxLength(length);
}
void ComboBox::DropDown(bool show) {
    auto* box = Widget<QComboBox>(this);
    if (show)
        box->showPopup();
    else
        box->hidePopup();
}
bool ComboBox::DroppedDown() const {
    auto* box = Widget<QComboBox>(const_cast<ComboBox*>(this));
    return box->view() && box->view()->isVisible();
}
void ComboBox::SetItems(const std::vector<std::string>& items) {
    auto* box = Widget<QComboBox>(this);
    QString text = box->currentText();
    box->clear();
    for (const auto& i : items) box->addItem(QString::fromStdString(i));
    // Clearing and refilling the box changes its text, so the saved text is put back; OnChange can
    // run along the way. In a plain list this line does nothing, and Qt leaves the first item
    // selected.
    box->setEditText(text);
}
std::vector<std::string> ComboBox::Items() const {
    std::vector<std::string> out;
    auto* box = Widget<QComboBox>(this);
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
}
void ComboBox::SetText(const std::string& t) {
    auto* box = Widget<QComboBox>(this);
    if (box->isEditable())
        box->setEditText(QString::fromStdString(t));
    else
        box->setCurrentIndex(box->findText(QString::fromStdString(t)));
}
std::string ComboBox::Text() const { return Widget<QComboBox>(this)->currentText().toStdString(); }
void ComboBox::SelectAll() {
    if (QLineEdit* e = Widget<QComboBox>(this)->lineEdit()) e->selectAll();
}
std::string ComboBox::SelectedText() const {
    QLineEdit* e = Widget<QComboBox>(this)->lineEdit();
    // A plain list has no line edit, so its selected text is empty.
    return e ? e->selectedText().toStdString() : std::string();
}

void ComboBox::SetSelection(int start, int length) {
    if (QLineEdit* e = Widget<QComboBox>(this)->lineEdit()) e->setSelection(start, length);
}

}  // namespace ui
