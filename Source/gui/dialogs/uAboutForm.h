#pragma once

#include <QDialog>
#include <QUrl>
#include <memory>

namespace Ui {
class TAboutForm;
}

// Name, version, file date and copyright of the program; the picture opens
// the project's web page. Made anew for each opening.
class TAboutForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutForm(QWidget* aParent = nullptr);
    ~TAboutForm() override;

    // The three texts of the version record, trimmed of blanks and control
    // characters at both ends.
    static void GetVersionInfo(QString& aInternalName, QString& aFileVersion, QString& aLegalCopyright);
    // Date and time as the About box shows them; the time is left out at midnight.
    static QString FileTimeText(const QDateTime& aTime);
    static QUrl HomepageUrl();
    // Leading and trailing blanks and control characters (codes below 33) removed.
    static QString TrimVersionValue(const QString& aValue);

protected:
    void showEvent(QShowEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private slots:
    void bOkClick();
    void ImageClick();

private:
    void FormShow();

    std::unique_ptr<Ui::TAboutForm> ui;
};
