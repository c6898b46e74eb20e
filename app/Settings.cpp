/*
 * Reads and writes the program settings as a small XML document. A fixed list of group and element
 * name pairs locates each value. Reading takes the first top-level node of the parsed document,
 * finds each value's group among its element children and then the element inside that group. It
 * copies the text, or a default, into a ProgramState. Writing builds a fresh document from the
 * same pairs, with all four flags under one shared group. writeSettings then saves the bytes
 * through an atomic replace.
 */
#include "app/Settings.h"

#include "common/XmlFile.h"
#include "app/ProgramState.h"

#include <cstring>

namespace {

// The location of one value: a group element directly under the root, and the element inside it.
struct Value
{
    const char *group;
    const char *element;
};

constexpr Value ProjectName{"lastproj", "projectname"};
constexpr Value IpAddress{"lastipadd", "ipaddress"};
constexpr Value LanguageName{"lastlang", "language"};
constexpr Value EnableInternet{"lastinternet", "enable_internet"};
// These four flags share one group name. Reading finds that group each time, and writing appends
// all four to a single node.
constexpr Value EnableUpdate{"lastinternet", "enable_update"};
constexpr Value EnableJump{"lastinternet", "enable_jump_field_tables"};
constexpr Value DoubleClickAutoSize{"lastinternet", "Double_Click_Auto_Size"};

std::optional<QString> valueOf(pugi::xml_node root, Value v)
{
    // Only the first element child with the group's name is searched. A later group with the same
    // name is ignored, even when the first one lacks the element.
    for (pugi::xml_node group = root.first_child(); group; group = group.next_sibling()) {
        if (group.type() == pugi::node_element && std::strcmp(group.name(), v.group) == 0)
            return childText(group, v.element);
    }
    return std::nullopt;
}

bool flagOf(pugi::xml_node root, Value v)
{
    // A missing value compares unequal to "1", so an absent flag reads as off. "true" and "0" also
    // read as off.
    return valueOf(root, v) == QStringLiteral("1");
}

void applyDocument(const pugi::xml_document &doc, ProgramState &state)
{
    const pugi::xml_node root = firstTopLevelNode(doc);
    // An absent project name becomes empty, which startUp then treats as no configuration to open.
    state.configurationName = valueOf(root, ProjectName).value_or(QString());
    state.deviceAddress = valueOf(root, IpAddress).value_or(ProgramState::DefaultDeviceAddress);
    state.language = valueOf(root, LanguageName).value_or(ProgramState::DefaultLanguage);
    state.internetEnabled = flagOf(root, EnableInternet);
    state.updateEnabled = flagOf(root, EnableUpdate);
    state.jumpToNextField = flagOf(root, EnableJump);
    state.doubleClickAutoSize = flagOf(root, DoubleClickAutoSize);
}

} // namespace

void readSettings(const QString &path, ProgramState &state)
{
    pugi::xml_document doc;
    loadXmlFile(path, doc); // a missing or broken file leaves an empty document: all defaults
    applyDocument(doc, state);
}

void readSettingsFrom(const QByteArray &bytes, ProgramState &state)
{
    pugi::xml_document doc;
    // The parse result is not checked. applyDocument reads whatever the document holds, and
    // missing values take their defaults.
    parseXml(bytes, doc);
    applyDocument(doc, state);
}

QByteArray settingsDocument(const ProgramState &state)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Conf_Settings");
    auto put = [](pugi::xml_node group, const char *name, const QString &text) {
        // The QString is converted to UTF-8 bytes because pugixml takes char strings.
        group.append_child(name).text().set(text.toUtf8().constData());
    };
    // Flags are written as "1" or "0", and "1" is the only text flagOf reads as on.
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };

    put(root.append_child(ProjectName.group), ProjectName.element, state.configurationName);
    put(root.append_child(IpAddress.group), IpAddress.element, state.deviceAddress);
    put(root.append_child(LanguageName.group), LanguageName.element, state.language);
    pugi::xml_node internet = root.append_child(EnableInternet.group);
    put(internet, EnableInternet.element, flag(state.internetEnabled));
    put(internet, EnableUpdate.element, flag(state.updateEnabled));
    put(internet, EnableJump.element, flag(state.jumpToNextField));
    put(internet, DoubleClickAutoSize.element, flag(state.doubleClickAutoSize));
    return serializeXml(doc);
}

std::optional<QString> writeSettings(const QString &path, const ProgramState &state)
{
    return saveFileAtomically(path, settingsDocument(state));
}
