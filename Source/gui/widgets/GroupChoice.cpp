/*
 * Keeps a combo box and the model's group filter in step: Refill rebuilds the entries and selects
 * the one that matches the filter, Choose writes a picked entry back. The filter itself is held by
 * the model, so the combo can be emptied and filled again freely. The wake menu stands apart and
 * hands the picked group to a callback.
 */
#include "gui/widgets/GroupChoice.h"

#include "core/machines/FavouritesModel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>

TGroupChoice::TGroupChoice(QLabel* aLabel, QComboBox* aCombo, TFavouritesModel& aModel,
                           std::function<QStringList()> aGroups, QObject* aParent)
    : QObject(aParent), FLabel(aLabel), FCombo(aCombo), FModel(aModel), FGroups(std::move(aGroups))
{
    connect(FCombo, &QComboBox::activated, this, &TGroupChoice::Choose);
    Refill();
}

void TGroupChoice::Refill()
{
    const QStringList groups = FGroups();
    const QString chosen = FModel.GroupFilter();
    const QSignalBlocker quiet(FCombo);
    FCombo->clear();
    FCombo->addItem(QCoreApplication::translate("TMainform", "All groups"));
    for (const QString& group : groups)
        FCombo->addItem(group, group);
    // The search ignores case, so the filter "office" still finds the entry "Office".
    int at = chosen.isEmpty() ? 0 : FCombo->findData(chosen, Qt::UserRole, Qt::MatchFixedString);
    // The filter is cleared along with the choice, or the list would stay filtered by a group the
    // combo no longer offers.
    if (at < 0) {
        at = 0;
        FModel.SetGroupFilter(QString());
    }
    FCombo->setCurrentIndex(at);
    FLabel->setVisible(!groups.isEmpty());
    FCombo->setVisible(!groups.isEmpty());
}

void TGroupChoice::Choose(int aIndex)
{
    // Entry 0 stands for all groups and carries no data; the empty string is its filter.
    FModel.SetGroupFilter(aIndex > 0 ? FCombo->itemData(aIndex).toString() : QString());
}

QMenu* AddWakeGroupMenu(QMenu* aMenu, const QStringList& aGroups, std::function<void(const QString&)> aWake)
{
    if (aGroups.isEmpty())
        return nullptr;
    QMenu* menu = aMenu->addMenu(QCoreApplication::translate("TMainform", "Wake group"));
    menu->setObjectName(QStringLiteral("WakeGroupMenu"));
    for (const QString& group : aGroups) {
        // A group's name is text, never a mnemonic.
        QAction* action = menu->addAction(QString(group).replace(u'&', QStringLiteral("&&")));
        QObject::connect(action, &QAction::triggered, aMenu, [aWake, group] { aWake(group); });
    }
    return menu;
}
