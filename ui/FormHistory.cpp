#include "ui/FormHistory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

FormHistoryBase::FormHistoryBase(QWidget &form)
    : UndoHistory(&form)
{
    auto fieldChanged = [this] {
        if (m_applying)
            return;
        // Each change is a step of its field; steps of one field in a row merge.
        m_source = sender();
        record();
    };
    for (QLineEdit *edit : form.findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textChanged, this, fieldChanged);
    for (QCheckBox *box : form.findChildren<QCheckBox *>())
        connect(box, &QCheckBox::toggled, this, fieldChanged);
    for (QComboBox *list : form.findChildren<QComboBox *>())
        connect(list, &QComboBox::currentIndexChanged, this, fieldChanged);
}
