#pragma once

#include <QComboBox>

// A pop-up menu that a screen reader names by its label (the label whose buddy it is,
// or its accessible name) and not by the row it shows; so is the list it pops up.
class LabelledComboBox final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabelledComboBox)

public:
    explicit LabelledComboBox(QWidget *parent = nullptr);
    ~LabelledComboBox() override;

    void showPopup() override;
};
