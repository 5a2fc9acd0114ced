// File › Import… and Export…: the main window's side of lists of machines.
#include "gui/main/uMain.h"

#include "core/lists/ListExport.h"
#include "gui/dialogs/ImportForm.h"
#include "platform/text/Catalog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>

void TMainform::Import1Click()
{
    const QString file = QFileDialog::getOpenFileName(
        this, gettext(QStringLiteral("Import favourites")), QString(),
        gettext(QStringLiteral("Lists of machines (*.csv *.json *.txt ethers *.ethers);;All files (*)")));
    // An empty name means the user cancelled.
    if (file.isEmpty())
        return;
    // A list that cannot be read, or is malformed, raises before anything is shown.
    TImportPlan plan = ReadImportPlan(file);
    TImportForm form(plan, FSession->Favourites(), this);
    if (form.exec() != QDialog::Accepted)
        return;
    // The plan the dialog worked on is the one imported and summed up; if the import throws, no
    // success text appears.
    FSession->ImportFavourites(plan);
    ShowStatusText(ImportSummary(plan));
}

void TMainform::Export1Click()
{
    const TRouzelFavouriteList* list = FSession->Favourites();
    QList<const TRouzelFavouriteItem*> favourites;
    // A null list ends the loop at once, and the export goes on with no favourites.
    for (qsizetype i = 0; list && i < list->Count(); ++i)
        favourites.append(&(*list)[i]);
    QFileDialog dialog(this, gettext(QStringLiteral("Export favourites")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own dialog, which takes the tick below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = {gettext(QStringLiteral("CSV (*.csv)")), gettext(QStringLiteral("JSON (*.json)")),
                                 gettext(QStringLiteral("ethers (ethers *.ethers)"))};
    // Must stay in the order of the filters above, since the index of the chosen filter picks the
    // format.
    const TListFormat formats[] = {TListFormat::Csv, TListFormat::Json, TListFormat::Ethers};
    dialog.setNameFilters(filters);
    auto* passwords = new QCheckBox(gettext(QStringLiteral("With the SecureOn passwords")), &dialog);
    passwords->setObjectName(QStringLiteral("CheckPasswords"));
    passwords->setToolTip(gettext(QStringLiteral("The file is then readable by you alone.")));
    // Adds a row below the dialog's own, spanning all columns (-1 reaches the right edge).
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(passwords, grid->rowCount(), 0, 1, -1);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    const qsizetype filter = filters.indexOf(dialog.selectedNameFilter());
    // A format told by the file name wins over the filter: if list.json is recognised as JSON, it
    // is written as JSON even under the CSV filter. Otherwise the filter decides, and an index of
    // -1, for a filter not found, falls back to the first, CSV.
    const TListFormat format = ExportFormatOfFile(file).value_or(formats[filter < 0 ? 0 : filter]);
    const bool withPasswords = passwords->isChecked();
    // The last argument tells the writer whether this very output holds a password, so both calls
    // must get the same favourites, format and choice. A ticked box alone does not settle it.
    WriteListFile(file, ExportList(favourites, format, withPasswords),
                  ExportHoldsPassword(favourites, format, withPasswords));
    ShowStatusText(gettext(QStringLiteral("Favourites exported: %1, to %2."))
                       .arg(favourites.size())
                       .arg(QDir::toNativeSeparators(file)));
}
