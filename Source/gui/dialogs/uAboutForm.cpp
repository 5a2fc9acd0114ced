/*
 * Fills the About box from the version record, the program file's modification time and the
 * configuration folder. The constructor only fixes the window and wires the clicks; the texts are
 * written by FormShow, which showEvent calls before the box appears. The static helpers need no
 * dialog, so other code can use the same texts. A click on the picture arrives through the event
 * filter and opens the home page.
 */
#include "gui/dialogs/uAboutForm.h"

#include "VersionRecord.h"
#include "platform/text/Catalog.h"
#include "platform/system/ProgramPaths.h"
#include "platform/text/TimeText.h"
#include "ui_uAboutForm.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMouseEvent>

namespace {

QString TrimRecordValue(const char* aValue)
{
    return TAboutForm::TrimVersionValue(QString::fromUtf8(aValue));
}

} // namespace

// Moves two indexes inwards and copies what lies between, so blanks inside the text stay. For "
// 1.2 \n", 6 characters long, begin stops at 1 and end at 4, and mid(1, 3) gives "1.2". A text of
// blanks alone lets begin reach end and gives an empty string.
QString TAboutForm::TrimVersionValue(const QString& aValue)
{
    qsizetype begin = 0;
    qsizetype end = aValue.size();
    while (begin < end && aValue[begin].unicode() < 33)
        ++begin;
    while (end > begin && aValue[end - 1].unicode() < 33)
        --end;
    return aValue.mid(begin, end - begin);
}

TAboutForm::TAboutForm(QWidget* aParent) : QDialog(aParent), ui(std::make_unique<Ui::TAboutForm>())
{
    ui->setupUi(this);
    // No buttons in the title bar; the frame gives a few pixels and no more.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMinimumSize(426, 172);
    setMaximumSize(434, 174);
    // The picture has no click signal connected here; its mouse events are watched by eventFilter
    // instead.
    ui->Image->installEventFilter(this);
    connect(ui->bOk, &QPushButton::clicked, this, &TAboutForm::bOkClick);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::GetVersionInfo(QString& aInternalName, QString& aFileVersion, QString& aLegalCopyright)
{
    aInternalName = TrimRecordValue(RouzelVersionRecord::InternalName);
    aFileVersion = TrimRecordValue(RouzelVersionRecord::FileVersion);
    aLegalCopyright = TrimRecordValue(RouzelVersionRecord::LegalCopyright);
}

QString TAboutForm::FileTimeText(const QDateTime& aTime)
{
    // The date follows the system's regional settings, not the language chosen for the program's
    // texts.
    const QLocale locale = QLocale::system();
    QString text = locale.toString(aTime.date(), QLocale::ShortFormat);
    // Only 00:00 to the millisecond counts as midnight; one second past it shows the time.
    if (aTime.time() != QTime(0, 0))
        text += u' ' + FormatLongTime(aTime.time());
    return text;
}

QUrl TAboutForm::HomepageUrl()
{
    return QUrl(QString::fromUtf8(RouzelVersionRecord::HomepageUrl));
}

void TAboutForm::showEvent(QShowEvent* aEvent)
{
    // A spontaneous event comes from the window system, as when a minimised window is restored;
    // the texts are already there then.
    if (!aEvent->spontaneous())
        FormShow();
    QDialog::showEvent(aEvent);
}

void TAboutForm::FormShow()
{
    const QString path = ProgramFilePath();
    QString internalName, fileVersion, legalCopyright;
    GetVersionInfo(internalName, fileVersion, legalCopyright);
    const QDateTime fileTime = QFileInfo(path).lastModified();

    setWindowTitle(gettext(QStringLiteral("Ueber")) + u' ' + internalName);
    ui->lbProgName->setText(internalName);
    ui->lbVersion->setText(fileVersion);
    ui->lbDatum->setText(FileTimeText(fileTime));
    ui->lbCopyright->setText(legalCopyright);
    // Where this user's settings and favourites are; a long path is cut in
    // the middle, and the tooltip holds it whole.
    const QString folder = QDir::toNativeSeparators(ConfigDirectory());
    // The caption's length differs by language; the folder takes the rest of the line.
    ui->Label_ConfigDirectory->adjustSize();
    const int left = ui->Label_ConfigDirectory->geometry().right() + 6;
    // The width must be set before the text is cut below, because elidedText cuts to it. With the
    // caption's right edge at 100 and a dialog 430 wide, left is 106 and the width 316, which
    // keeps 8 pixels free at the right.
    ui->lbConfigDirectory->setGeometry(left, ui->lbConfigDirectory->y(), width() - 8 - left,
                                       ui->lbConfigDirectory->height());
    ui->lbConfigDirectory->setText(
        ui->lbConfigDirectory->fontMetrics().elidedText(folder, Qt::ElideMiddle, ui->lbConfigDirectory->width()));
    ui->lbConfigDirectory->setToolTip(folder);
    for (QLabel* label : {ui->lbProgName, ui->lbVersion, ui->lbDatum})
        label->adjustSize();
}

bool TAboutForm::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == ui->Image && aEvent->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(aEvent);
        // A button pressed on the picture may be released elsewhere, and the release still comes
        // here; the rectangle test lets the user drag off to call the click off.
        if (mouse->button() == Qt::LeftButton && ui->Image->rect().contains(mouse->position().toPoint()))
            ImageClick();
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

void TAboutForm::bOkClick()
{
    // The box has no result to hand over, so OK ends it as Escape does, with Rejected.
    reject();
}

void TAboutForm::ImageClick()
{
    // Whether a browser opened is not checked; the dialog stays open.
    QDesktopServices::openUrl(HomepageUrl());
}
