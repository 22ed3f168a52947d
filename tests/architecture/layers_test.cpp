// The layers of src/: the README's Layout table names, per module, the modules it may use. The
// `veska_module` lines of CMakeLists.txt must link exactly those, and no file in src/ may include a
// header of a module that is not below its own.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <map>
#include <set>

namespace {

const QString kSource = QStringLiteral(VESKA_SOURCE_DIR);
const char* const kTable = "the README's Layout table (README.md, \"| module | holds | uses |\")";

using Table = std::map<QString, std::set<QString>>;  // module folder under src/ -> what it uses

QString Read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// Module folders in backticks from one table cell ("—" for none).
std::set<QString> Modules(const QString& cell) {
    std::set<QString> out;
    static const QRegularExpression tick(QStringLiteral("`([a-z_/]+)`"));
    for (auto it = tick.globalMatch(cell); it.hasNext();) out.insert(it.next().captured(1));
    return out;
}

Table ReadmeTable(const QString& readme) {
    Table t;
    const qsizetype layout = readme.indexOf(QStringLiteral("\n## Layout"));
    if (layout < 0) return t;
    bool inTable = false;
    for (const QString& line : readme.mid(layout).split('\n')) {
        if (line.startsWith(QStringLiteral("| module |"))) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (!line.startsWith('|')) break;
        const QStringList cells = line.split('|');
        if (cells.size() < 5 || cells[1].startsWith(QStringLiteral("---"))) continue;
        const auto self = Modules(cells[1]);
        if (self.size() == 1) t[*self.begin()] = Modules(cells[3]);
    }
    return t;
}

// The module folder a path under src/ (or an include such as "engine/core/log.h") belongs to:
// the longest table entry it starts with.
QString ModuleOf(const QString& path, const Table& t) {
    QString best;
    for (const auto& entry : t) {
        const QString& m = entry.first;
        if (path.startsWith(m + '/') && m.size() > best.size()) best = m;
    }
    return best;
}

std::set<QString> Below(const QString& m, const Table& t) {
    std::set<QString> seen;
    std::vector<QString> todo{m};
    while (!todo.empty()) {
        const QString cur = todo.back();
        todo.pop_back();
        const auto it = t.find(cur);
        if (it == t.end()) continue;
        for (const QString& d : it->second)
            if (seen.insert(d).second) todo.push_back(d);
    }
    return seen;
}

class Layers : public ::testing::Test {
protected:
    void SetUp() override {
        table = ReadmeTable(Read(kSource + "/README.md"));
        ASSERT_GE(table.size(), 10u) << "could not read " << kTable;
    }
    Table table;
};

TEST_F(Layers, EveryFolderOfSrcIsAModuleOfTheTableAndNothingUsesItself) {
    QDirIterator it(kSource + "/src", QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        EXPECT_TRUE(table.count(name)) << "src/" << name.toStdString() << " has no row in " << kTable;
    }
    for (const auto& [m, uses] : table) {
        EXPECT_FALSE(Below(m, table).count(m)) << m.toStdString() << " reaches itself through " << kTable;
        for (const QString& u : uses)
            EXPECT_TRUE(table.count(u)) << m.toStdString() << " uses " << u.toStdString() << ", which has no row in "
                                        << kTable;
    }
}

// The build links what the table shows: each `veska_module(veska_X src/X ... DEPS ...)` names as
// its veska_* dependencies exactly the modules of X's row.
TEST_F(Layers, TheBuildLinksEachModuleToWhatTheTableShows) {
    const QString cmake = Read(kSource + "/CMakeLists.txt");
    static const QRegularExpression call(QStringLiteral(R"(veska_module\(\s*(veska_\w+)\s+src/([a-z_/]+)([^)]*)\))"));
    static const QRegularExpression dep(QStringLiteral(R"(\bveska_(\w+))"));
    std::map<QString, QString> folderOfTarget;
    std::map<QString, QStringList> depsOfFolder;
    for (auto it = call.globalMatch(cmake); it.hasNext();) {
        const auto m = it.next();
        folderOfTarget[m.captured(1)] = m.captured(2);
        const QString rest = m.captured(3);
        const qsizetype at = rest.indexOf(QStringLiteral("DEPS"));
        QStringList deps;
        if (at >= 0)
            for (auto d = dep.globalMatch(rest.mid(at)); d.hasNext();) deps << "veska_" + d.next().captured(1);
        depsOfFolder[m.captured(2)] = deps;
    }
    ASSERT_GE(folderOfTarget.size(), 10u) << "no veska_module lines found in CMakeLists.txt";
    for (const auto& [folder, deps] : depsOfFolder) {
        std::set<QString> linked;
        for (const QString& d : deps) {
            ASSERT_TRUE(folderOfTarget.count(d)) << folder.toStdString() << " links " << d.toStdString()
                                                 << ", which is not a veska_module";
            linked.insert(folderOfTarget[d]);
        }
        ASSERT_TRUE(table.count(folder)) << "src/" << folder.toStdString() << " has no row in " << kTable;
        EXPECT_EQ(linked, table[folder]) << "CMakeLists.txt links src/" << folder.toStdString()
                                         << " differently from " << kTable;
    }
}

TEST_F(Layers, NoFileIncludesAModuleAboveItsOwn) {
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"));
    QStringList faults;
    int includes = 0;
    QDirIterator it(kSource + "/src", {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(kSource.size() + 5);  // after "/src/"
        const QString own = ModuleOf(rel, table);
        if (own.isEmpty()) {
            faults << rel + ": in no module of the table";
            continue;
        }
        const auto below = Below(own, table);
        const QStringList lines = Read(path).split('\n');
        for (int n = 0; n < lines.size(); ++n) {
            const auto m = include.match(lines[n]);
            if (!m.hasMatch()) continue;
            ++includes;
            const QString target = m.captured(1);
            if (target.startsWith(QStringLiteral("../")) || target.contains(QStringLiteral("/../")))
                faults << QStringLiteral("%1:%2 includes \"%3\" by a relative path").arg(rel).arg(n + 1).arg(target);
            const QString used = ModuleOf(target, table);
            if (used.isEmpty()) {
                // A header next to the file itself ("x.h" from the same folder) is its own module.
                if (!QFile::exists(QFileInfo(path).dir().filePath(target)))
                    faults << QStringLiteral("%1:%2 includes \"%3\", which is in no module").arg(rel).arg(n + 1).arg(target);
                continue;
            }
            if (used != own && !below.count(used))
                faults << QStringLiteral("%1:%2 (%3) includes \"%4\" (%5), which %3 may not use")
                              .arg(rel)
                              .arg(n + 1)
                              .arg(own, target, used);
        }
    }
    EXPECT_GT(includes, 500) << "read too few includes; is VESKA_SOURCE_DIR right?";
    EXPECT_TRUE(faults.isEmpty()) << "against " << kTable << ":\n  " << faults.join("\n  ").toStdString();
}

// The reading of the table itself: the order in which modules are looked up must not let a
// shorter folder (engine) swallow a longer one (engine/core).
TEST_F(Layers, AnIncludeBelongsToTheLongestModuleFolder) {
    EXPECT_EQ(ModuleOf("engine/core/log.h", table), "engine/core");
    EXPECT_EQ(ModuleOf("engine/object.h", table), "engine");
    EXPECT_EQ(ModuleOf("tasks/spotter/crt_game.h", table), "tasks");
    EXPECT_EQ(ModuleOf("task_framework/game.h", table), "task_framework");
    EXPECT_TRUE(Below("storage", table).count("engine/core"));
    EXPECT_FALSE(Below("storage", table).count("engine"));
    EXPECT_FALSE(Below("results", table).count("reports"));
}

}  // namespace
