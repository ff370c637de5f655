/*
 * Builds the form for one connection profile, checks what was typed and writes it back. Texts and
 * flag live twice, in the controls and in members, and DoDataExchange copies the whole form one
 * way or the other. Saving runs accept, which calls ValidateInput to read the controls, test them
 * and leave CP1251 bytes in members, and then copies those bytes into the caller's profile. The
 * bytes are therefore meant for use right after a successful ValidateInput.
 */
#include "connections/EditConnDlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "connections/ProfileStore.h"
#include "controls/DialogUnits.h"
#include "controls/Prompts.h"
#include "platform/Cp1251.h"
#include "resources/Texts.h"

namespace kolt::ConnectionManager {

namespace {

constexpr int kMaxPort = 65535;
// 65535 has five digits, so a longer number without leading zeros is out of range before any
// conversion.
constexpr int kMaxPortDigits = 5;
// Any characters may be typed into the port; the check judges them.
constexpr int kPortEditLimit = 32767;

// The field widths of a profile, in characters (one CP1251 byte each).
constexpr int Width(size_t fieldSize) {
    // The last byte is kept for the NUL: the 19 bytes of operatorName allow 18 characters.
    return static_cast<int>(fieldSize) - 1;
}

QString FromField(const char* field) {
    return QString::fromStdString(Cp1251ToUtf8(field));
}

QLineEdit* AddEdit(QWidget* parent, int id, QRect rect, int maxLength) {
    auto* edit = new QLineEdit(parent);
    // The control id, as decimal text, is the name by which the edit can be found among the
    // dialog's children.
    edit->setObjectName(QString::number(id));
    edit->setGeometry(rect);
    edit->setMaxLength(maxLength);
    return edit;
}

void AddLabel(QWidget* parent, const char* text, QRect rect) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(rect);
}

// The decimal value of a text of digits, however many, capped above kMaxPort.
long PortValue(const QString& digits) {
    // The last digit is kept even when it is 0: "000" gives 0 and "00080" gives 80, while "123456"
    // still has six digits and gives 65536, which ValidateInput refuses.
    int at = 0;
    while (at < digits.size() - 1 && digits[at] == QLatin1Char('0'))
        ++at;
    const QString significant = digits.mid(at);
    return significant.size() > kMaxPortDigits ? kMaxPort + 1L : significant.toLong();
}

}  // namespace

// The profile and the list are held by reference, so both must outlive the dialog, and the list
// must not reallocate while the profile is one of its elements.
EditConnDlg::EditConnDlg(ConnectionProfile& profile, ProfileList& list, QWidget* parent)
    : QDialog(parent),
      editedProfile(profile),
      profiles(list),
      operatorText(FromField(profile.operatorName)),
      commentText(FromField(profile.comment)),
      hostText(FromField(profile.host)),
      portText(QString::asprintf(texts::kPortFormat, static_cast<int>(profile.port))),
      secureFlag(static_cast<int>(profile.secureMode)) {
    const DialogUnits du = DialogUnits::FixedDialog(*this, texts::kEditConnCaption, 173, 159);

    // Controls in tab order.
    operatorEdit = AddEdit(this, kOperatorEdit, du.Rect(71, 7, 95, 14),
                           Width(sizeof editedProfile.operatorName));
    commentEdit =
        AddEdit(this, kCommentEdit, du.Rect(71, 24, 95, 14), Width(sizeof editedProfile.comment));
    hostEdit = AddEdit(this, kHostEdit, du.Rect(71, 56, 95, 14), Width(sizeof editedProfile.host));
    portEdit = AddEdit(this, kPortEdit, du.Rect(71, 73, 95, 14), kPortEditLimit);
    secureCheck = new QCheckBox(QString::fromUtf8(texts::kSecureCheck), this);
    secureCheck->setObjectName(QString::number(kSecureCheck));
    secureCheck->setGeometry(du.Rect(7, 95, 159, 10));
    // setChecked does not emit clicked, so DoDataExchange can set the box without re-entering
    // OnSecureClicked.
    connect(secureCheck, &QCheckBox::clicked, this, &EditConnDlg::OnSecureClicked);
    auto* save = new QPushButton(QString::fromUtf8(texts::kSaveButton), this);
    save->setObjectName(QString::number(kSaveButton));
    save->setGeometry(du.Rect(62, 138, 50, 14));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &EditConnDlg::accept);
    auto* cancel = new QPushButton(QString::fromUtf8(texts::kCancelButton), this);
    cancel->setObjectName(QString::number(kCancelButton));
    cancel->setGeometry(du.Rect(116, 138, 50, 14));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &EditConnDlg::reject);
    setTabOrder(operatorEdit, commentEdit);
    setTabOrder(commentEdit, hostEdit);
    setTabOrder(hostEdit, portEdit);
    setTabOrder(portEdit, secureCheck);
    setTabOrder(secureCheck, save);
    setTabOrder(save, cancel);

    AddLabel(this, texts::kOperatorLabel, du.Rect(7, 10, 44, 8));
    AddLabel(this, texts::kHostLabel, du.Rect(7, 58, 36, 8));
    AddLabel(this, texts::kPortLabel, du.Rect(7, 76, 23, 8));
    AddLabel(this, texts::kCommentLabel, du.Rect(7, 27, 60, 8));
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(du.Rect(7, 47, 159, 1).adjusted(0, 0, 0, 1));
    noteLabel = new QLabel(this);
    noteLabel->setObjectName(QString::number(kModeNote));
    noteLabel->setWordWrap(true);
    noteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noteLabel->setGeometry(du.Rect(7, 107, 159, 26));

    // The initialisation: write, read, the note, write.
    DoDataExchange(false);
    // Reading back brings the members to what the controls hold: a secureFlag of 2 comes back as
    // 1, and texts come back cut to the edits' limits.
    DoDataExchange(true);
    UpdateModeNote();
    DoDataExchange(false);
    operatorEdit->setFocus();
}

void EditConnDlg::DoDataExchange(bool save) {
    if (save) {
        operatorText = operatorEdit->text();
        commentText = commentEdit->text();
        hostText = hostEdit->text();
        portText = portEdit->text();
        secureFlag = secureCheck->isChecked() ? 1 : 0;
        modeNote = noteLabel->text();
        return;
    }
    operatorEdit->setText(operatorText);
    commentEdit->setText(commentText);
    hostEdit->setText(hostText);
    portEdit->setText(portText);
    // Only 0, 1 and 2 are states of the box; anything else starts unchecked.
    if (secureFlag < 0 || secureFlag > 2)
        secureFlag = 0;
    secureCheck->setChecked(secureFlag != 0);
    noteLabel->setText(modeNote);
}

// Changes the member only. DoDataExchange(false) must follow to show it; a read in between would
// replace the note with the label's old text.
void EditConnDlg::UpdateModeNote() {
    modeNote = QString::fromUtf8(secureFlag != 0 ? texts::kNoteSecured : texts::kNotePlain);
}

void EditConnDlg::OnSecureClicked() {
    // The read comes first because the write below sets all the edits again; without it, texts
    // typed since the last exchange would be lost.
    DoDataExchange(true);
    UpdateModeNote();
    DoDataExchange(false);
}

// The result is false in every case, so a check can show its message and fail in one return
// statement.
bool EditConnDlg::Refuse(const QString& message) {
    IPrompts::Current().Show(this, message, QString::fromUtf8(texts::kConnectionErrorCaption),
                             IPrompts::Icon::Stop);
    return false;
}

bool EditConnDlg::ValidateInput() {
    DoDataExchange(true);
    if (operatorText.isEmpty())
        return Refuse(QString::fromUtf8(texts::kEnterOperator));
    // The name becomes the last part of a key path in ProfileStore, where a backslash would add a
    // level.
    for (QChar c : operatorText) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            c == QLatin1Char('-')) {
            return Refuse(QString::fromUtf8(texts::kOperatorBadCharacters));
        }
    }
    if (hostText.isEmpty())
        return Refuse(QString::fromUtf8(texts::kEnterHost));
    if (portText.isEmpty())
        return Refuse(QString::fromUtf8(texts::kEnterPort));
    for (QChar c : portText) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return Refuse(QString::fromUtf8(texts::kPortRange));
    }
    // Only digits get this far. Ports 0 and 65535 pass, 65536 is refused.
    if (PortValue(portText) > kMaxPort)
        return Refuse(QString::fromUtf8(texts::kPortRange));
    // The profile holds CP1251 bytes: the texts in that form, for check 7 and
    // the save.
    const struct {
        const QString& text;
        std::string& bytes;
        const char* label;
    } fields[] = {
        {operatorText, operatorBytes, texts::kOperatorLabel},
        {commentText, commentBytes, texts::kCommentLabel},
        {hostText, hostBytes, texts::kHostLabel},
    };
    // All three texts are converted before any result is judged, so a name clash is reported ahead
    // of a text without a CP1251 form.
    bool encoded[3];
    for (int i = 0; i < 3; ++i)
        encoded[i] = Utf8ToCp1251(fields[i].text.toStdString(), fields[i].bytes);
    for (const ConnectionProfile& other : profiles) {
        // The edited entry is passed over by address, not by name: a profile edited inside the
        // list may keep its name, while a copy would clash with its own entry. Bytes are compared
        // exactly, so case counts, and only when the conversion succeeded.
        if (&other != &editedProfile && encoded[0] && operatorBytes == other.operatorName)
            return Refuse(QString::fromUtf8(texts::kOperatorNotUnique));
    }
    // Ours: a text without a CP1251 form is refused rather than mangled.
    for (int i = 0; i < 3; ++i) {
        if (!encoded[i])
            return Refuse(QString::asprintf(texts::kFieldNotCp1251Format, fields[i].label));
    }
    return true;
}

void EditConnDlg::accept() {
    if (!ValidateInput())
        return;
    CopyField(editedProfile.host, sizeof editedProfile.host, hostBytes.c_str());
    // ValidateInput has bounded the value to 0 to 65535, so the cast loses nothing.
    editedProfile.port = static_cast<uint32_t>(PortValue(portText));
    CopyField(editedProfile.comment, sizeof editedProfile.comment, commentBytes.c_str());
    CopyField(editedProfile.operatorName, sizeof editedProfile.operatorName, operatorBytes.c_str());
    editedProfile.secureMode = secureFlag != 0 ? 1 : 0;
    QDialog::accept();
}

}  // namespace kolt::ConnectionManager
