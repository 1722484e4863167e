/*
 * Installs the accessibility hooks once per box, and names the list for accessibility each time
 * just before it pops up.
 */
#include "controls/labelledcombobox.h"

#include "controls/accessiblecontrols.h"

LabelledComboBox::LabelledComboBox(QWidget *parent)
    : QComboBox(parent)
{
    AccessibleControls::install();
}

LabelledComboBox::~LabelledComboBox() = default;

void LabelledComboBox::showPopup()
{
    AccessibleControls::nameList(this);
    QComboBox::showPopup();
}
