#pragma once

#include <QList>
#include <QString>

// Which of its thirteen menu items the browser enables, and with which texts, each
// time the menus are updated while it is in front.
namespace BrowserMenuRules {

struct State
{
    bool addressEmpty = true;
    bool editButtonEnabled = false;
    bool deleteButtonEnabled = false;
    bool pictureShown = false;
    bool camOnShow = false;
    QString camName;
    bool editFieldFocused = false;
    bool listIsStandard = true; // the page on show is the standard library
    bool selection = false;
    QString selectedName;
};

struct Item
{
    QString name;
    bool enabled = false;
    QString text; // empty: the item keeps its text
};

// Every one of the thirteen items, in menu-bar order.
QList<Item> items(const State &state);

} // namespace BrowserMenuRules
