/*
 * Implements the window-test helpers declared alongside. ModalScript swaps the Modal hooks for
 * recorders while it lives. ProgramFolder builds a temporary program folder holding an empty
 * portable file and copies of the shipped LANGUAGE files. The free functions drive buttons,
 * labels, the wheel and grid drop-downs through Qt's test events. OpenPlantA combines these: its
 * members are built in declaration order, so the folder and the hooks exist before MainWindow is
 * constructed, and the window is destroyed before the hooks are removed.
 */
#include "TestSupport.h"

#include "ui/RuleGridModel.h"
#include "ui/RuleGridWidget.h"

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWheelEvent>

ModalScript::ModalScript()
{
    m_hooks.error = [this](const QString &text) { errors.append(text); };
    m_hooks.warning = [this](const QString &text) { warnings.append(text); };
    // Each confirmation takes the next queued answer. With the queue empty it answers true, so a
    // test only queues answers that must be No or must come in a set order.
    m_hooks.confirm = [this](const QString &text) {
        questions.append(text);
        return answers.isEmpty() ? true : answers.takeFirst();
    };
    // Without onDialog a dialog is refused at once and never shown. Otherwise it starts with
    // result Rejected and stays shown while the callback runs. The caller gets the callback's
    // return value, not dialog.result().
    m_hooks.exec = [this](QDialog &dialog) {
        if (!onDialog)
            return int(QDialog::Rejected);
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        const int result = onDialog(dialog);
        dialog.hide();
        return result;
    };
    m_hooks.openUrl = [this](const QUrl &url) { openedUrls.append(url); };
    m_hooks.info = [this](const QString &text) { infos.append(text); };
    Modal::setHooks(&m_hooks);
}

ModalScript::~ModalScript()
{
    // Clearing the hooks keeps later messages from reaching the recorders of a destroyed script.
    Modal::setHooks(nullptr);
}

ProgramFolder::ProgramFolder()
{
    write(QStringLiteral("portable"), "");
    const QDir shipped(QStringLiteral(CFX_RUNTIME_DIR "/LANGUAGE"));
    QDir(m_dir.path()).mkdir(QStringLiteral("LANGUAGE"));
    // Only plain files are copied, not subfolders of LANGUAGE.
    for (const QFileInfo &file : shipped.entryInfoList(QDir::Files))
        QFile::copy(file.filePath(), m_dir.filePath(QStringLiteral("LANGUAGE/") + file.fileName()));
}

void ProgramFolder::write(const QString &name, const QByteArray &bytes) const
{
    // A folder that was not written as asked would make every later check meaningless, so the
    // whole run stops.
    if (!writeFile(m_dir.filePath(name), bytes))
        qFatal("cannot write %s", qPrintable(name));
}

QByteArray ProgramFolder::read(const QString &name) const
{
    return readFile(m_dir.filePath(name));
}

void click(QWidget &window, const char *name)
{
    auto *button = window.findChild<QAbstractButton *>(QLatin1String(name));
    // On failure QVERIFY2 returns from this function only, so no click goes to a null button; the
    // calling test carries on.
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

QString labelText(QWidget &window, const char *name)
{
    auto *label = window.findChild<QLabel *>(QLatin1String(name));
    // A placeholder instead of an empty string, so a missing label never compares equal to an
    // empty one.
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

bool turnWheel(QWidget *widget, int notches)
{
    const QPointF at = QRectF(widget->rect()).center();
    // The vertical angle delta is 120 per notch, so notches = -2 gives -240, two notches toward
    // the user.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Cleared first, so the result tells whether a handler accepted the event rather than its
    // starting state.
    event.setAccepted(false);
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

void choose(RuleGridWidget &grid, int row, int column, const QString &entry)
{
    grid.setCurrentCell(row, column);
    // Opening the editor must create exactly one combo box under the grid, as checked next.
    grid.edit(grid.ruleModel()->cellIndex(row, column));
    const QList<QComboBox *> combos = grid.findChildren<QComboBox *>();
    QCOMPARE(combos.size(), 1);
    QComboBox *combo = combos.first();
    const int target = combo->findText(entry);
    QVERIFY(target >= 0);
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    // An open list may have no current row yet; one Down gives it one before stepping.
    if (!list->currentIndex().isValid())
        QTest::keyClick(list, Qt::Key_Down);
    // At most 40 steps toward target, so a list that never reaches it ends the loop and fails the
    // comparison below.
    for (int i = 0; i < 40 && list->currentIndex().row() != target; ++i)
        QTest::keyClick(list, list->currentIndex().row() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), target);
    // Return picks the row and commits it to the table, as checked next.
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(grid.table().text(row, column), entry);
    grid.setCurrentCell(row == 1 ? 2 : 1, column); // leaving the cell closes the editor
    // QTRY_VERIFY retries until the editor is gone or its timeout passes.
    QTRY_VERIFY(grid.findChildren<QComboBox *>().isEmpty());
}

OpenPlantA::OpenPlantA()
{
    // The configuration's bin folder exists before the window starts.
    QDir().mkpath(exe.filePath(QStringLiteral("PROJECTS/Plant A/bin")));
    exe.write(QStringLiteral("Marquetor.xml"),
              "<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj></Conf_Settings>");
    // Built last, after the folder holds both the configuration and the settings.
    main = std::make_unique<MainWindow>(exe.path());
}

QString OpenPlantA::configurationFile(const QString &name) const
{
    return exe.filePath(QStringLiteral("PROJECTS/Plant A/") + name);
}
