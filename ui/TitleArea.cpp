/*
 * Builds the two stacked grey title labels, the software code large and the description bold, and
 * lets only the description change later; the code label's text is set once here.
 */
#include "ui/TitleArea.h"

#include "app/ProgramState.h"
#include "ui/Look.h"

#include <QLabel>
#include <QVBoxLayout>

TitleArea::TitleArea(QWidget *parent)
    : QWidget(parent)
    , L_SW_Code(new QLabel(Device::SoftwareCode, this))
    , L_SW_Desc(new QLabel(this))
{
    L_SW_Code->setObjectName(QStringLiteral("L_SW_Code"));
    L_SW_Desc->setObjectName(QStringLiteral("L_SW_Desc"));

    // Each font starts as a copy of the widget's own, so everything but the point size or the
    // weight stays inherited.
    QFont code = font();
    code.setPointSize(24);
    L_SW_Code->setFont(code);
    QFont desc = font();
    desc.setBold(true);
    L_SW_Desc->setFont(desc);
    Look::setTextColour(*L_SW_Code, Look::TitleGrey);
    Look::setTextColour(*L_SW_Desc, Look::TitleGrey);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(L_SW_Code);
    layout->addWidget(L_SW_Desc);
}

void TitleArea::setDescription(const QString &text)
{
    L_SW_Desc->setText(text);
}
