// The binary record format: byte layout, skipping rules, every value kind, tolerant reading and
// malformed input.
#include <QDir>
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "engine/core/log.h"
#include "storage/crt_storage.h"
#include "storage/field_codecs.h"
#include "storage/questionaire_storage.h"
#include "storage/record_json.h"
#include "storage/user_storage.h"

using namespace veska;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// Lets the expected bytes be written in groups, one per length or value, since the spaces are
// removed before decoding.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }

// The worked example: QuestionStorage TrialNumber 2, Id Often, language English.
const char* kWorkedExample =
    "56000000 04000000"
    "0B000000 547269616C4E756D626572 04000000 02000000"
    "02000000 4964 04000000 04000000"
    "0D000000 62756E646C6556657273696F6E 01000000 31"
    "08000000 6C616E6775616765 07000000 456E676C697368";

// Entry names of a file, in file order.
QStringList EntryNames(const QByteArray& file) {
    // Walks the file by its lengths alone, without the record classes, so the names are checked
    // independently of the loader. A file is a payload length, an entry count and then, for each
    // entry, a name length, the name, a value length and the value. Starting at 4 skips the
    // payload length.
    QStringList names;
    qsizetype i = 4;
    const std::int32_t count = format::ReadInt32(file.constData(), file.size(), i);
    for (int e = 0; e < count; ++e) {
        const int n = format::ReadInt32(file.constData(), file.size(), i);
        names << QString::fromUtf8(file.constData() + i, n);
        i += n;
        // ReadInt32 moves i past the four bytes it reads. The right side of += is evaluated first,
        // so i already stands at the value when the value's length is added, and the next round
        // begins at the next name.
        i += format::ReadInt32(file.constData(), file.size(), i);
    }
    return names;
}

// The value bytes of one entry of a file.
QByteArray EntryValue(const QByteArray& file, const QString& name) {
    qsizetype i = 4;
    const std::int32_t count = format::ReadInt32(file.constData(), file.size(), i);
    for (int e = 0; e < count; ++e) {
        const int n = format::ReadInt32(file.constData(), file.size(), i);
        const QString key = QString::fromUtf8(file.constData() + i, n);
        i += n;
        const int v = format::ReadInt32(file.constData(), file.size(), i);
        // Here i already stands at the first value byte, because reading the length moved it on.
        // The first entry with a matching name is returned.
        if (key == name) return file.mid(i, v);
        i += v;
    }
    // Reports the missing name as a test failure, so the empty result below cannot be mistaken for
    // an entry whose value is empty.
    ADD_FAILURE() << "no entry " << name.toStdString();
    return {};
}

// Builds a payload by hand: the entry count, then each name and value with its length in front. It
// does not check names or value sizes, which lets the tests write unknown fields and values of the
// wrong length.
QByteArray Body(const QList<QPair<QByteArray, QByteArray>>& entries) {
    QByteArray body;
    format::AppendInt32(body, std::int32_t(entries.size()));
    for (const auto& [name, value] : entries) {
        format::AppendInt32(body, std::int32_t(name.size()));
        body += name;
        format::AppendInt32(body, std::int32_t(value.size()));
        body += value;
    }
    return body;
}

// Puts the payload length in front. That length does not count its own four bytes, so the 90-byte
// worked example starts with 86 (hex 56).
QByteArray File(const QByteArray& body) {
    QByteArray f;
    format::AppendInt32(f, std::int32_t(body.size()));
    return f + body;
}

// The four bytes of one number, used for plain values as well as for counts and lengths inside a
// hand-made value.
QByteArray I32(std::int32_t v) {
    QByteArray b;
    format::AppendInt32(b, v);
    return b;
}

// A record that holds one field of every kind, to pin the encoding of kinds the product's
// records do not use.
struct Opaque {
    // Keeps its 0 after loading, which shows that a stored general entry was not decoded into it.
    int x = 0;
};
// The gap between 0 and 7 shows that the number of the enumerator is stored, not its position in
// the list.
enum class Colour : std::int32_t { Red = 0, Green = 7 };

// A record deriving directly from AbstractStorage, which is what lets it be stored inside another
// record as a nested object.
class NestedThing : public AbstractStorage {
    VESKA_RECORD(NestedThing, AbstractStorage)
public:
    std::int32_t value = 0;
};

// Derives from another record type, so it cannot be nested and is a general object.
class DerivedTrial : public CRTTrialStorage {
    VESKA_RECORD(DerivedTrial, CRTTrialStorage)
};

// Each field takes a different path through the encoder and decoder. Three of them, decimalValue,
// general and derived, have no stored form and must be left out without disturbing their
// neighbours.
class EveryKind : public AbstractStorage {
    VESKA_RECORD(EveryKind, AbstractStorage)
public:
    bool flag = false;
    std::uint8_t byteValue = 0;
    std::int8_t sbyteValue = 0;
    char16_t charValue = 0;
    Decimal decimalValue;
    double doubleValue = 0;
    float singleValue = 0;
    std::int32_t int32Value = 0;
    std::uint32_t uint32Value = 0;
    std::int64_t int64Value = 0;
    std::uint64_t uint64Value = 0;
    std::int16_t int16Value = 0;
    std::uint16_t uint16Value = 0;
    // Unset and empty are different states here: an unset text writes no entry, while an empty one
    // writes an entry of length 0.
    std::optional<QString> text;
    std::optional<NestedThing> nested;
    Opaque general;
    // An array and a list are separate kinds but share one layout: a count, then each element with
    // its own length in front.
    ArrayOf<std::int32_t> numbers;
    std::vector<QString> words;
    Colour colour = Colour::Red;
    DateTime when;
    std::optional<DerivedTrial> derived;
};

// The table is built on the first call and then shared. Only value is listed, yet a stored
// NestedThing has three entries, because bundleVersion and language follow a record's own fields.
const FieldTable& NestedThing::Fields() {
    static const FieldTable t = MakeFieldTable<NestedThing>({MakeField<NestedThing>("value", &NestedThing::value)});
    return t;
}
// The type adds no fields, so it can share the base table. Having a field table does not make it
// storable inside another record: its kind is decided by what it derives from.
const FieldTable& DerivedTrial::Fields() { return CRTTrialStorage::Fields(); }
const FieldTable& EveryKind::Fields() {
    using R = EveryKind;
    // The order of this list is the order of the entries in the file, and the names are the keys
    // looked up on loading. Renaming a field here would make its old entries unknown, and a member
    // missing from the list would not be saved.
    static const FieldTable t = MakeFieldTable<R>({
        MakeField<R>("flag", &R::flag),
        MakeField<R>("byteValue", &R::byteValue),
        MakeField<R>("sbyteValue", &R::sbyteValue),
        MakeField<R>("charValue", &R::charValue),
        MakeField<R>("decimalValue", &R::decimalValue),
        MakeField<R>("doubleValue", &R::doubleValue),
        MakeField<R>("singleValue", &R::singleValue),
        MakeField<R>("int32Value", &R::int32Value),
        MakeField<R>("uint32Value", &R::uint32Value),
        MakeField<R>("int64Value", &R::int64Value),
        MakeField<R>("uint64Value", &R::uint64Value),
        MakeField<R>("int16Value", &R::int16Value),
        MakeField<R>("uint16Value", &R::uint16Value),
        MakeField<R>("text", &R::text),
        MakeField<R>("nested", &R::nested),
        MakeField<R>("general", &R::general),
        MakeField<R>("numbers", &R::numbers),
        MakeField<R>("words", &R::words),
        MakeField<R>("colour", &R::colour),
        MakeField<R>("when", &R::when),
        MakeField<R>("derived", &R::derived),
    });
    return t;
}

// Each test gets a fresh fixture with its own temporary folder, so file names can repeat between
// tests.
class RecordFormat : public ::testing::Test {
protected:
    testing_support::TempHome home;
    QString Path(const QString& name) const { return home.path() + "/" + name; }
};

}  // namespace

TEST_F(RecordFormat, WorkedExampleIsProducedByteForByte) {
    QuestionStorage q;
    q.TrialNumber = 2;
    q.Id = AnswerId::Often;
    q.bundleVersion = QStringLiteral("1");  // as the first tablet release stored it
    q.Save(Path("q.veska"));
    const QByteArray file = ReadFile(Path("q.veska"));
    EXPECT_EQ(file.size(), 90);
    EXPECT_EQ(file.toHex(), Hex(kWorkedExample).toHex());

    // Inside a questionnaire the same object is one element of the Trials list: its body length
    // and then the body.
    QuestionaireStorage parent;
    parent.Trials.push_back(q);
    parent.Save(Path("parent.veska"));
    const QByteArray trials = EntryValue(ReadFile(Path("parent.veska")), "Trials");
    EXPECT_EQ(trials.toHex(), (I32(1) + Hex(kWorkedExample).mid(0, 4) + Hex(kWorkedExample).mid(4)).toHex());
}

TEST_F(RecordFormat, EveryKindHasItsExpectedBytes) {
    EveryKind r;
    r.flag = true;
    r.byteValue = 200;
    r.sbyteValue = -2;
    r.charValue = u'\u00e9';
    r.doubleValue = 1.5;
    r.singleValue = -0.25f;
    r.int32Value = -5;
    r.uint32Value = 0xFFFFFFF0u;
    r.int64Value = -2;
    r.uint64Value = 0x0102030405060708ull;
    r.int16Value = -300;
    r.uint16Value = 65000;
    r.text = QStringLiteral("Zoë");
    r.nested = NestedThing();
    r.nested->value = 9;
    r.nested->bundleVersion = QStringLiteral("1");
    r.numbers.items = {1, -1};
    r.words = {"a", ""};
    r.colour = Colour::Green;
    r.when = DateTime(0x0123456789ABCDEFll);
    r.derived = DerivedTrial();

    engine::LogCapture log;
    r.Save(Path("kinds.veska"));
    const QByteArray file = ReadFile(Path("kinds.veska"));

    // Decimal and general objects (a record deriving from another record included) are left out
    // with a log line.
    EXPECT_TRUE(log.contains("decimalValue: valueBytes is null, some data doesn't exist!"));
    EXPECT_TRUE(log.contains("general: valueBytes is null, some data doesn't exist!"));
    EXPECT_TRUE(log.contains("derived: valueBytes is null, some data doesn't exist!"));
    EXPECT_EQ(EntryNames(file),
              QStringList({"flag", "byteValue", "sbyteValue", "charValue", "doubleValue", "singleValue", "int32Value",
                           "uint32Value", "int64Value", "uint64Value", "int16Value", "uint16Value", "text", "nested",
                           "numbers", "words", "colour", "when", "bundleVersion", "language"}));

    const struct {
        const char* field;
        const char* hex;
    } cases[] = {
        {"flag", "01"},
        {"byteValue", "C800"},       // widened to 16 bits
        {"sbyteValue", "FEFF"},      // sign-extended
        {"charValue", "E900"},
        {"doubleValue", "000000000000F83F"},
        {"singleValue", "000080BE"},
        {"int32Value", "FBFFFFFF"},
        {"uint32Value", "F0FFFFFF"},
        {"int64Value", "FEFFFFFFFFFFFFFF"},
        {"uint64Value", "0807060504030201"},
        {"int16Value", "D4FE"},
        {"uint16Value", "E8FD"},
        {"text", "5A6FC3AB"},
        {"nested", "03000000 05000000 76616C7565 04000000 09000000"
                   "0D000000 62756E646C6556657273696F6E 01000000 31"
                   "08000000 6C616E6775616765 07000000 456E676C697368"},
        {"numbers", "02000000 04000000 01000000 04000000 FFFFFFFF"},
        {"words", "02000000 01000000 61 00000000"},
        {"colour", "07000000"},
        {"when", "EFCDAB8967452301"},
    };
    for (const auto& c : cases) EXPECT_EQ(EntryValue(file, c.field).toHex().toStdString(), Hex(c.hex).toHex().toStdString()) << c.field;

    // And everything reads back.
    auto back = AbstractStorage::Load<EveryKind>(Path("kinds.veska"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(back->byteValue, 200);
    EXPECT_EQ(back->sbyteValue, -2);
    EXPECT_EQ(back->charValue, u'\u00e9');
    EXPECT_EQ(back->doubleValue, 1.5);
    EXPECT_EQ(back->singleValue, -0.25f);
    EXPECT_EQ(back->int32Value, -5);
    EXPECT_EQ(back->uint32Value, 0xFFFFFFF0u);
    EXPECT_EQ(back->int64Value, -2);
    EXPECT_EQ(back->uint64Value, 0x0102030405060708ull);
    EXPECT_EQ(back->int16Value, -300);
    EXPECT_EQ(back->uint16Value, 65000);
    EXPECT_EQ(back->text, QStringLiteral("Zoë"));
    ASSERT_TRUE(back->nested);
    EXPECT_EQ(back->nested->value, 9);
    EXPECT_EQ(back->numbers.items, std::vector<std::int32_t>({1, -1}));
    EXPECT_EQ(back->words, std::vector<QString>({"a", ""}));
    EXPECT_EQ(back->colour, Colour::Green);
    EXPECT_EQ(back->when.Ticks(), 0x0123456789ABCDEFll);
}

// The kind is chosen from the C++ type while compiling, so a wrong mapping stops the build instead
// of failing a run. An optional takes the kind of what it holds.
TEST(RecordKinds, TypesResolveToTheirKinds) {
    static_assert(GetTypeForType<bool>() == DataTypeId::Boolean);
    static_assert(GetTypeForType<std::uint8_t>() == DataTypeId::Byte);
    static_assert(GetTypeForType<std::int8_t>() == DataTypeId::SByte);
    static_assert(GetTypeForType<char16_t>() == DataTypeId::Char);
    static_assert(GetTypeForType<Decimal>() == DataTypeId::Decimal);
    static_assert(GetTypeForType<double>() == DataTypeId::Double);
    static_assert(GetTypeForType<float>() == DataTypeId::Single);
    static_assert(GetTypeForType<std::int32_t>() == DataTypeId::Int32);
    static_assert(GetTypeForType<std::uint32_t>() == DataTypeId::UInt32);
    static_assert(GetTypeForType<std::int64_t>() == DataTypeId::Int64);
    static_assert(GetTypeForType<std::uint64_t>() == DataTypeId::UInt64);
    static_assert(GetTypeForType<std::int16_t>() == DataTypeId::Int16);
    static_assert(GetTypeForType<std::uint16_t>() == DataTypeId::UInt16);
    static_assert(GetTypeForType<std::optional<QString>>() == DataTypeId::String);
    static_assert(GetTypeForType<NestedThing>() == DataTypeId::DataStorageObject);
    static_assert(GetTypeForType<std::optional<CRTTrialStorage>>() == DataTypeId::DataStorageObject);
    // Only the base class differs from the line above: CRTTrialStorage can be nested, but a type
    // derived from it cannot.
    static_assert(GetTypeForType<DerivedTrial>() == DataTypeId::GeneralObject);
    static_assert(GetTypeForType<Opaque>() == DataTypeId::GeneralObject);
    static_assert(GetTypeForType<ArrayOf<float>>() == DataTypeId::Array);
    static_assert(GetTypeForType<std::vector<QuestionStorage>>() == DataTypeId::List);
    // An enumeration has its own kind, although it is stored in four bytes like an Int32.
    static_assert(GetTypeForType<AnswerId>() == DataTypeId::Enumeration);
    static_assert(GetTypeForType<DateTime>() == DataTypeId::DateTime);
    EXPECT_EQ(CRTStorage::Fields().find(QStringLiteral("Trials"))->kind, DataTypeId::List);
    // The missing result means that there is no stored form, and it is what makes a save leave the
    // entry out.
    EXPECT_FALSE(GetBytesForDataType(Decimal{}).has_value());

    // Two filler bytes, the number 42 and one last byte. Starting at index 2 shows that reading
    // begins at the index and not at the front of the buffer.
    const QByteArray bytes = Hex("FFFF 2A000000 7B");
    qsizetype index = 2;
    EXPECT_EQ(GetValueFromBytes<std::int32_t>(bytes, index, 4), 42);
    // The read moved the index by the four bytes it used, so a following value can be read without
    // extra arithmetic.
    EXPECT_EQ(index, 6);
    EXPECT_TRUE(GetValueFromBytes<bool>(bytes, index, 1));  // any non-zero byte is true
    // The buffer is only seven bytes long, so an eight-byte value cannot fit. The reader must
    // throw before it touches memory past the end.
    EXPECT_THROW(GetValueFromBytes<std::int64_t>(bytes, index, 8), RecordFormatError);
}

TEST_F(RecordFormat, GeneralObjectEntriesInAFileReadAsNothing) {
    // A file (from another version) holding entries for fields that are never stored.
    const QByteArray file = File(Body({{"general", I32(42)}, {"decimalValue", QByteArray(16, '\1')},
                                       {"int32Value", I32(3)}}));
    WriteFile(Path("g.veska"), file);
    engine::LogCapture log;
    auto r = AbstractStorage::Load<EveryKind>(Path("g.veska"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->general.x, 0);
    // This entry comes last, so reading it correctly proves that the two before it were passed
    // over by exactly their lengths.
    EXPECT_EQ(r->int32Value, 3);
    // The whole log is compared, so the general entry gives one warning and the decimal entry
    // gives none.
    EXPECT_EQ(log.lines(), QStringList({"WARNING: Trying to load unknown general object! : GeneralObject"}));
}

TEST_F(RecordFormat, SkippingRulesForUnsetEmptyAndZeroValues) {
    // Unset texts have no entry at all.
    UserStorage user;
    user.Save(Path("user.veska"));
    // Numbers and flags are written even when they are 0 or false. Only the unset texts are
    // missing, so an absent entry cannot be confused with a zero.
    EXPECT_EQ(EntryNames(ReadFile(Path("user.veska"))),
              QStringList({"age", "male", "leftHanded", "dataCollection", "bundleVersion", "language"}));

    // An empty text is an entry of length 0 and reads back as empty, not unset.
    user.notes = QString("");
    user.Save(Path("user.veska"));
    // The comparison alone would also hold for a missing entry, but EntryValue reports that as a
    // failure of its own.
    EXPECT_EQ(EntryValue(ReadFile(Path("user.veska")), "notes"), QByteArray());
    auto back = AbstractStorage::Load<UserStorage>(Path("user.veska"));
    ASSERT_TRUE(back->notes.has_value());
    EXPECT_TRUE(back->notes->isEmpty());
    // A text that was never set stays unset after loading, although another text in the same
    // record was stored as empty.
    EXPECT_FALSE(back->patientCode.has_value());

    // An empty list is four zero bytes and reads back empty; a zero date is eight zero bytes.
    QuestionaireStorage q;
    q.Save(Path("q.veska"));
    const QByteArray file = ReadFile(Path("q.veska"));
    // The four zero bytes are the element count, with no elements after it.
    EXPECT_EQ(EntryValue(file, "Trials").toHex(), "00000000");
    EXPECT_EQ(EntryValue(file, "TimeStarted").toHex(), "0000000000000000");
    auto qb = AbstractStorage::Load<QuestionaireStorage>(Path("q.veska"));
    EXPECT_TRUE(qb->Trials.empty());
    EXPECT_TRUE(qb->TimeStarted.IsZero());
}

// Saving one record twice must give the same file, so nothing that changes between saves, such as
// the current time, may enter the bytes.
TEST_F(RecordFormat, OwnFieldsFirstThenBundleVersionAndLanguageSameBytesEverySave) {
    CRTStorage r;
    r.Trials.resize(2);
    r.Save(Path("a.veska"));
    r.Save(Path("b.veska"));
    const QByteArray a = ReadFile(Path("a.veska"));
    EXPECT_EQ(a, ReadFile(Path("b.veska")));
    QStringList expected;
    // The expected names come from the field table itself, so this checks that every listed field
    // is written, in table order, even for a record with default trials.
    for (const FieldInfo& f : CRTStorage::Fields().fields) expected << f.name;
    EXPECT_EQ(EntryNames(a), expected);
    EXPECT_EQ(expected.mid(expected.size() - 2), QStringList({"bundleVersion", "language"}));
    EXPECT_EQ(expected.first(), "TimeStarted");
    // The fixed count makes any added or removed field visible here, since that changes the file
    // format.
    EXPECT_EQ(CRTStorage::Fields().fields.size(), 23u);
}

TEST_F(RecordFormat, UnknownEntriesMissingEntriesAndEmptyBodies) {
    // An extra entry Foo is skipped with a warning; the rest loads.
    WriteFile(Path("foo.veska"),
              File(Body({{"Foo", "xyz"}, {"TrialNumber", I32(7)}, {"Id", I32(5)}})));
    engine::LogCapture log;
    auto q = AbstractStorage::Load<QuestionStorage>(Path("foo.veska"));
    ASSERT_TRUE(q);
    EXPECT_TRUE(log.contains("WARNING: Failed to find field name = Foo"));
    EXPECT_EQ(q->TrialNumber, 7);
    EXPECT_EQ(q->Id, AnswerId::VeryOften);
    // Field names are matched exactly: a different case is another name.
    WriteFile(Path("case.veska"), File(Body({{"trialnumber", I32(7)}})));
    EXPECT_EQ(AbstractStorage::Load<QuestionStorage>(Path("case.veska"))->TrialNumber, 0);

    // A missing language takes the interface language current when the file is read.
    EXPECT_EQ(q->language, QStringLiteral("English"));
    AbstractStorage::SetLanguageSource([] { return QStringLiteral("German"); });
    auto german = AbstractStorage::Load<QuestionStorage>(Path("foo.veska"));
    AbstractStorage::SetLanguageSource(nullptr);
    EXPECT_EQ(german->language, QStringLiteral("German"));
    // A record missing its version takes the build's: major*10000 + minor*100 + patch.
    const QStringList v = QStringLiteral(VESKA_VERSION).split('.');
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(german->bundleVersion, QString::number(v[0].toInt() * 10000 + v[1].toInt() * 100 + v[2].toInt()));

    // An entry count of 0 (or below) gives a freshly constructed record.
    for (std::int32_t count : {0, -3}) {
        WriteFile(Path("empty.veska"), File(I32(count)));
        auto crt = AbstractStorage::Load<CRTTrialStorage>(Path("empty.veska"));
        ASSERT_TRUE(crt);
        EXPECT_EQ(crt->ImperativeSignalPosition, CRTTestArrowDirection::None);
        EXPECT_EQ(crt->language, QStringLiteral("English"));
    }
}

// The two ways to load differ when the file is missing: the static one returns a null pointer,
// while the member one changes nothing and does not throw. A caller of the member form cannot tell
// from the record that nothing was read.
TEST_F(RecordFormat, MissingFileLeavesTheRecordAndGivesNoRecord) {
    EXPECT_EQ(AbstractStorage::Load<CRTStorage>(Path("none.veska")), nullptr);
    CRTStorage r;
    r.StoredBestStreak = 5;
    r.Load(Path("none.veska"));
    EXPECT_EQ(r.StoredBestStreak, 5);
}

TEST_F(RecordFormat, TruncatedOrMalformedFilesRaiseAndKeepWhatWasRead) {
    QuestionStorage q;
    q.TrialNumber = 2;
    q.Id = AnswerId::Often;
    // Builds the file bytes in memory, so the test can cut them at will.
    const QByteArray good = q.FileBytes();
    // Every shortened version of the worked example fails to read.
    for (int cut = 0; cut < good.size(); ++cut) {
        // Even a cut of one byte must fail, because the length at the start still promises 86
        // bytes. Cuts below four bytes do not even hold that length.
        WriteFile(Path("cut.veska"), good.left(cut));
        EXPECT_THROW(AbstractStorage::Load<QuestionStorage>(Path("cut.veska")), RecordFormatError) << cut;
    }
    // A payload length beyond the file, negative lengths, a value too short for its kind.
    const QByteArray bad[] = {
        I32(1000) + good.mid(4),
        File(Body({{"TrialNumber", I32(1)}})).replace(8, 4, I32(-1)),
        File(Body({{"TimeStarted", "abcd"}})),
        File(Body({{"Trials", I32(1) + I32(50)}})),
    };
    // The cases in order: 1000 bytes announced but 86 present; the first name length, at offset 8
    // after payload length and count, set to -1; four bytes for a date that needs eight; and a
    // list whose only element claims 50 bytes that are not there.
    for (const QByteArray& b : bad) {
        WriteFile(Path("bad.veska"), b);
        EXPECT_THROW(AbstractStorage::Load<QuestionaireStorage>(Path("bad.veska")), RecordFormatError);
    }
    // The member Load keeps the fields decoded before the error.
    QByteArray partial = File(Body({{"TrialNumber", I32(9)}, {"Id", "x"}}));
    // TrialNumber is complete, but the Id after it has one byte where the enumeration needs four,
    // so the error comes after the first field was set.
    WriteFile(Path("partial.veska"), partial);
    QuestionStorage into;
    EXPECT_THROW(into.Load(Path("partial.veska")), RecordFormatError);
    // A record is therefore not restored when a load fails. A caller that catches the error holds
    // a mix of old and new values.
    EXPECT_EQ(into.TrialNumber, 9);
    // Bytes after the payload are ignored.
    WriteFile(Path("tail.veska"), good + "junk");
    // The payload length decides where reading ends, not the size of the file.
    EXPECT_EQ(AbstractStorage::Load<QuestionStorage>(Path("tail.veska"))->TrialNumber, 2);
}

TEST_F(RecordFormat, NestedListElementsOccupyExactlyTheirLength) {
    // An element whose body is followed by spare bytes inside its length: the next element
    // starts after the length, not after the body.
    QuestionStorage q;
    q.TrialNumber = 4;
    // The conversion returns the body without a length, so the five spare bytes can be added
    // before the length is worked out.
    const QByteArray element = AbstractStorage::ConvertDataStorageObjectToBytes(q) + "spare";
    QByteArray list = I32(2);
    // The length counts the spare bytes too. A reader that went on right after the body would take
    // the letters of "spare" for the length of the second element.
    for (int i = 0; i < 2; ++i) list += I32(std::int32_t(element.size())) + element;
    WriteFile(Path("list.veska"), File(Body({{"Trials", list}})));
    auto r = AbstractStorage::Load<QuestionaireStorage>(Path("list.veska"));
    ASSERT_EQ(r->Trials.size(), 2u);
    // The second element is the one that matters: it is correct only if the first was left at its
    // full length.
    EXPECT_EQ(r->Trials[1].TrialNumber, 4);
}

// The local date and time are turned into ticks as they stand, so the same clock reading gives the
// same number in any time zone.
TEST_F(RecordFormat, DateTimeTicksFollowTheLocalWallClock) {
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 30, 15, 250));
    const DateTime t = DateTime::FromQDateTime(local);
    // 100-ns ticks since 0001-01-01 for 2024-03-05 14:30:15.250.
    EXPECT_EQ(t.Ticks(), 638452458152500000ll);
    EXPECT_EQ(t.ToQDateTime(), local);
    // Zero ticks is the first day of year 1, a real date, so an unset time has to be recognised
    // with IsZero.
    EXPECT_EQ(DateTime(0).ToQDateTime().date(), QDate(1, 1, 1));
    EXPECT_DOUBLE_EQ(t.AddMilliseconds(12345).MillisecondsSince(t), 12345.0);
}
