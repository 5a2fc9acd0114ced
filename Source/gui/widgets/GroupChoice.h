#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QMenu;
class TFavouritesModel;

// Groups: the main list's group choice. The combo offers "All groups" and
// every group of the favourites and filters the model by the one chosen; it
// and its label stay hidden while no favourite has a group.
class TGroupChoice : public QObject
{
    Q_OBJECT

public:
    // aGroups gives the groups of the favourites now.
    TGroupChoice(QLabel* aLabel, QComboBox* aCombo, TFavouritesModel& aModel, std::function<QStringList()> aGroups,
                 QObject* aParent);
    // Offers the groups anew; a group chosen that is gone leaves the choice at all.
    void Refill();

private:
    void Choose(int aIndex);

    QLabel* FLabel;
    QComboBox* FCombo;
    TFavouritesModel& FModel;
    std::function<QStringList()> FGroups;
};

// A "Wake group" submenu of aMenu with an entry per group of aGroups, which
// hands its group to aWake; none without groups. Returns the submenu or null.
QMenu* AddWakeGroupMenu(QMenu* aMenu, const QStringList& aGroups, std::function<void(const QString&)> aWake);
