/*
 * Exercises the engine's text input field, which wraps a Qt line edit in a graphics proxy, through
 * its setters, typed keys, taps and rendered pixels. The fixture creates one field on the canvas
 * and records its change and end-of-edit calls in two lists, which the tests compare with the
 * exact sequence they expect. Keys go either straight to the line edit or to a plain window, the
 * second to check that a focused field receives them. Changes to groups, sizes or object lifetime
 * are followed by a frame before they are checked.
 */
#include "ui_fixture.h"

#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

using namespace engine;
using uitest::UiTest;

namespace {

// Sends a press and a release for each character, with key code 0, so the editor has only the
// event's text to go by.
void typeInto(QObject* target, const QString& chars) {
    for (QChar c : chars) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &up);
    }
}

void pressKey(QObject* target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
}

class InputFieldTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        field = Controls::CreateInputField(canvasObj, "PatientCode", "Patient code");
        // The listeners capture this, so the field must not call them after the fixture is gone.
        field->onValueChanged.AddListener([this](const QString& t) { changed.push_back(t); });
        field->onEndEdit.AddListener([this](const QString& t) { ended.push_back(t); });
        frame();
    }
    InputField* field = nullptr;
    QStringList changed, ended;
};

TEST_F(InputFieldTest, ProgrammaticAndTypedTextBothNotify) {
    field->setText("P-01");
    EXPECT_EQ(field->text(), "P-01");
    field->setText("P-01");  // no change, no call
    EXPECT_EQ(changed, QStringList{"P-01"});

    // The field is emptied silently, so the call count stays at 1 and the typing below starts from
    // nothing.
    field->SetTextWithoutNotify("");
    EXPECT_EQ(changed.size(), 1);

    typeInto(field->lineEdit(), "AB7");
    EXPECT_EQ(field->text(), "AB7");
    // Typing notifies once per character, with the whole text so far.
    EXPECT_EQ(changed, (QStringList{"P-01", "A", "AB", "AB7"}));
    pressKey(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(changed.last(), "AB");
    pressKey(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(ended, QStringList{"AB"});
}

// Each case runs the same input through typing and through setText, and both must give the same
// filtered text.
TEST_F(InputFieldTest, ContentTypeAndLimitApplyToTypedAndSetText) {
    struct Case {
        InputField::ContentType type;
        int limit;
        QString typed, want;
    };
    // A limit of 0 means no limit. A minus is kept only in front, so "4a2-b" gives "42" while
    // "-17" stays. Arabic-Indic digits count as digits, and the address type drops the second @
    // and the doubled dot.
    const Case cases[] = {
        {InputField::ContentType::IntegerNumber, 0, "4a2-b", "42"},
        {InputField::ContentType::IntegerNumber, 0, "-17", "-17"},
        {InputField::ContentType::IntegerNumber, 2, "1234", "12"},
        {InputField::ContentType::IntegerNumber, 0, QString::fromUtf8("\u0664\u0665"), QString::fromUtf8("\u0664\u0665")},
        {InputField::ContentType::EmailAddress, 0, "dr.a@@clinic..org", "dr.a@clinic.org"},
        {InputField::ContentType::EmailAddress, 0, "a b,c@x", "abc@x"},
        {InputField::ContentType::Alphanumeric, 0, "P-01 x", "P01x"},
        {InputField::ContentType::Standard, 5, "Notes: fine", "Notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        field->setContentType(c.type);
        field->setCharacterLimit(c.limit);
        // Clears the last case's text, which would otherwise stay in front of the typed
        // characters.
        field->setText("");
        typeInto(field->lineEdit(), c.typed);
        EXPECT_EQ(field->text(), c.want);
        field->setText(c.typed);
        EXPECT_EQ(field->text(), c.want);
    }
    // Switching type drops what the new type does not allow.
    field->setCharacterLimit(0);
    field->setContentType(InputField::ContentType::Standard);
    field->setText("12 years");
    field->setContentType(InputField::ContentType::IntegerNumber);
    EXPECT_EQ(field->text(), "12");
}

TEST_F(InputFieldTest, TapFocusesKeysFromTheWindowArriveAndATapElsewhereEndsTheEdit) {
    tap(screenOf(field->gameObject()));
    EXPECT_TRUE(field->isFocused());
    EXPECT_TRUE(field->lineEdit()->hasFocus());

    // Keys the app window receives while the field is focused go into the field.
    QWidget window;
    // The keys go to a window that has no link to the field, so the text can arrive only through
    // the field's own routing.
    typeInto(&window, "P7");
    EXPECT_EQ(field->text(), "P7");

    tap(screenOf(canvasObj, QPointF(0, 400)));
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, QStringList{"P7"});
    typeInto(&window, "x");  // no longer routed
    EXPECT_EQ(field->text(), "P7");

    // Escape in the window ends the edit too.
    tap(screenOf(field->gameObject()));
    pressKey(&window, Qt::Key_Escape);
    EXPECT_FALSE(field->isFocused());
    // The second edit changed nothing, yet ending it still reports the text.
    EXPECT_EQ(ended, (QStringList{"P7", "P7"}));
}

TEST_F(InputFieldTest, NotInteractableOrReadOnlyTakesNoInput) {
    // The group sits on the canvas, so the field has to take its state from a parent.
    auto* group = canvasObj->AddComponent<CanvasGroup>();
    group->interactable = false;
    frame();
    tap(screenOf(field->gameObject()));
    EXPECT_FALSE(field->isFocused());
    // Typing straight into the editor skips the focus check, so the editor itself has to refuse
    // the keys.
    typeInto(field->lineEdit(), "12");
    EXPECT_EQ(field->text(), "");

    group->interactable = true;
    field->setReadOnly(true);
    frame();
    typeInto(field->lineEdit(), "12");
    EXPECT_EQ(field->text(), "");
    field->setText("shown");  // the screen still fills it
    EXPECT_EQ(field->text(), "shown");

    // Losing interactability while editing ends the edit.
    field->setReadOnly(false);
    tap(screenOf(field->gameObject()));
    ASSERT_TRUE(field->isFocused());
    group->interactable = false;
    // The field notices the group's change during a frame, not at the assignment.
    frame();
    EXPECT_FALSE(field->isFocused());
}

TEST_F(InputFieldTest, EditorFollowsTheRectAndGoesWithItsObject) {
    QGraphicsProxyWidget* proxy = field->proxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->parentItem(), field->gameObject()->item());
    EXPECT_EQ(proxy->size(), QSizeF(640, 88));
    field->gameObject()->setSizeDelta(500, 100);
    frame();
    EXPECT_EQ(proxy->size(), QSizeF(500, 100));
    // The editor's top-left is the rect's top-left on screen.
    const QRectF r = field->gameObject()->localRect();
    // Local y points up, so the rect's bottom(), its largest y, is the upper edge on screen.
    const QPointF want = screenOf(field->gameObject(), QPointF(r.left(), r.bottom()));
    const QPointF got = proxy->mapToScene(QPointF(0, 0));
    EXPECT_NEAR(got.x(), want.x(), 0.01);
    // Scene y runs down from the top and screen y up from the bottom, so one is subtracted from
    // the height before comparing.
    EXPECT_NEAR(Screen::height - got.y(), want.y(), 0.01);

    tap(screenOf(field->gameObject()));
    ASSERT_TRUE(field->isFocused());
    // A QPointer turns null when its object is deleted, which makes the check after Destroy
    // possible; a raw pointer would dangle.
    QPointer<QLineEdit> edit = field->lineEdit();
    const int items = int(world().graphicsScene()->items().size());
    Destroy(field->gameObject());
    frame();
    EXPECT_TRUE(edit.isNull());
    EXPECT_EQ(InputField::focused(), nullptr);
    EXPECT_LT(int(world().graphicsScene()->items().size()), items);
    QWidget window;
    // Nothing is expected of the result: the key only has to pass without reaching the destroyed
    // field.
    typeInto(&window, "x");  // nothing left to route to
}

TEST_F(InputFieldTest, DrawsWhiteTextOnTheDarkField) {
    field->setText("MMMM");
    frame();
    const QImage img = render();
    const QRectF r = field->gameObject()->localRect();
    // Samples every second pixel near the left end, where the text starts. On a 640 x 88 field
    // that is 80 * 34 = 2720 points, so the limits of 40 and 200 leave room for font differences.
    int white = 0, dark = 0;
    for (double x = r.left() + 20; x < r.left() + 180; x += 2)
        for (double y = r.top() + 10; y < r.bottom() - 10; y += 2) {
            const QColor c = pixel(img, screenOf(field->gameObject(), QPointF(x, y)));
            if (c.lightness() > 200) ++white;
            if (uitest::near(c, Controls::fieldColor, 6)) ++dark;
        }
    EXPECT_GT(white, 40);
    EXPECT_GT(dark, 200);
    // Transparent text hides the field's own text (shaped overlays take its place).
    field->setTextColor(Qt::transparent);
    const QImage hidden = render();
    int whiteAfter = 0;
    for (double x = r.left() + 20; x < r.left() + 180; x += 2)
        for (double y = r.top() + 10; y < r.bottom() - 10; y += 2)
            if (pixel(hidden, screenOf(field->gameObject(), QPointF(x, y))).lightness() > 200) ++whiteAfter;
    // The same grid is sampled again, so the white points counted before must have come from the
    // text.
    EXPECT_EQ(whiteAfter, 0);
}

}  // namespace
