#include "gui/main/RouzelApplication.h"

#include "gui/main/ErrorBox.h"
#include "gui/widgets/FocusGuard.h"

#include <QFile>
#include <QFont>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <functional>

TRouzelApplication::TRouzelApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The windows are laid out for Tahoma; where it is missing, a condensed
    // sans of about its width keeps the captions inside their controls.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                                QStringLiteral("Arial Narrow")});
    // Every window's default font, also where a style sheet breaks the
    // propagation of a window's font to its children.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    installEventFilter(new TFocusGuardFilter(this));
}

bool TRouzelApplication::notify(QObject* aReceiver, QEvent* aEvent)
{
    try {
        return QApplication::notify(aReceiver, aEvent);
    } catch (...) {
        HandleCurrentException();
    }
    return true;
}

namespace {

// An icon made when first drawn.
class TLaterIcon final : public QIconEngine
{
public:
    explicit TLaterIcon(std::function<QIcon()> aMake) : FMake(std::move(aMake)) {}

    void paint(QPainter* aPainter, const QRect& aRect, QIcon::Mode aMode, QIcon::State aState) override
    {
        Icon().paint(aPainter, aRect, Qt::AlignCenter, aMode, aState);
    }
    QPixmap pixmap(const QSize& aSize, QIcon::Mode aMode, QIcon::State aState) override
    {
        return Icon().pixmap(aSize, aMode, aState);
    }
    QSize actualSize(const QSize& aSize, QIcon::Mode aMode, QIcon::State aState) override
    {
        return Icon().actualSize(aSize, aMode, aState);
    }
    QList<QSize> availableSizes(QIcon::Mode aMode, QIcon::State aState) override
    {
        return Icon().availableSizes(aMode, aState);
    }
    QIconEngine* clone() const override { return new TLaterIcon(FMake); }

private:
    QIcon& Icon()
    {
        if (FMake) {
            FIcon = FMake();
            FMake = nullptr;
        }
        return FIcon;
    }

    std::function<QIcon()> FMake;
    QIcon FIcon;
};

// Fusion, but the menu bar's overflow button gets its picture only when it
// is drawn, which in our fixed-size windows is never: finding the picture
// asks every image plugin whether it can read it, loading them all (and
// their libraries) at each start.
class TAquaGraphiteStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap aIcon, const QStyleOption* aOption, const QWidget* aWidget) const override
    {
        if (aIcon != SP_ToolBarHorizontalExtensionButton && aIcon != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(aIcon, aOption, aWidget);
        return QIcon(new TLaterIcon(
            [base = QPointer<QStyle>(baseStyle()), aIcon] { return base ? base->standardIcon(aIcon) : QIcon(); }));
    }
};

} // namespace

bool ApplyAquaGraphite(QApplication& aApplication)
{
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        aApplication.setStyle(new TAquaGraphiteStyle(fusion));
    QFile sheet(QStringLiteral(":/style/AquaGraphite.qss"));
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    aApplication.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}
