/*
 * Checks how an editor widget is found for a layer definition, what comes back when none fits, and
 * how an editor is framed. The definitions differ only in their type, because the lookup goes by
 * dynamic type. Entries at namespace scope tie a type to a factory before the tests run; creation
 * then takes an editor from the factory and hands it the definition. The instance counters are
 * shared by the tests, so these compare differences and not totals.
 */
#include <ToneforgeUITest/EditorTestSupport.h>

#include <ToneforgeUI/LayerUI.h>
#include <ToneforgeUI/LayerUIFrame.h>
#include <ToneforgeUI/LayerUIPlaceholder.h>
#include <ToneforgeUI/LayerUIPlugin.h>

#include <KorvTest/TraceCapture.h>

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using Basalt::Trace;
using KorvTest::TraceCapture;
using namespace ToneforgeUI;

namespace {

class EditedDefinition : public EditorTest::BareDefinition { };
class SilentFactoryDefinition : public EditorTest::BareDefinition { };
class RefusedDefinition : public EditorTest::BareDefinition { };
class UnregisteredDefinition : public EditorTest::BareDefinition { };

// Counts its instances, so a test can tell that a refused editor was deleted.
class EditedUI : public LayerUI
{
public:
    EditedUI() { ++alive; }
    ~EditedUI() override { --alive; }

    // The cast gives null for a definition of another type, and the false returned then is the
    // refusal. RefusedDefinition gets here because its entry uses the same factory as
    // EditedDefinition.
    bool setLayerDefinitionInternal(std::shared_ptr<Toneforge::LayerDefinition> definition) override
    {
        edited = std::dynamic_pointer_cast<EditedDefinition>(definition);
        return edited != nullptr;
    }

    std::shared_ptr<EditedDefinition> edited;
    static inline int alive = 0;
    static inline int made = 0;
};

LayerUI* makeEditedUI()
{
    ++EditedUI::made;
    return new EditedUI;
}

// The second entry for a type is appended and never found.
LayerUIPlugin editedPlugin(typeid(EditedDefinition), &makeEditedUI);
// The cast gives the lambda the return type LayerUI*, where a bare nullptr would give
// std::nullptr_t. If this entry were the one found, creating an editor for EditedDefinition would
// end in null.
LayerUIPlugin shadowedPlugin(typeid(EditedDefinition), [] { return static_cast<LayerUI*>(nullptr); });
LayerUIPlugin silentPlugin(typeid(SilentFactoryDefinition), [] { return static_cast<LayerUI*>(nullptr); });
LayerUIPlugin refusingPlugin(typeid(RefusedDefinition), &makeEditedUI);

} // namespace

TEST(LayerUI, CreateUIPicksTheRegisteredEditorOrAPlaceholder)
{
    enum class Result { Edited, Placeholder, Null };
    struct Case
    {
        const char* name;
        std::shared_ptr<Toneforge::LayerDefinition> definition;
        Result result;
        Trace::Level level;
        const char* trace;
    };
    const Case cases[] = {
        {"registered", std::make_shared<EditedDefinition>(), Result::Edited, Trace::Error, nullptr},
        {"unregistered", std::make_shared<UnregisteredDefinition>(), Result::Placeholder, Trace::Debug,
            "LayerUI::createUI no plugin for (anonymous namespace)::UnregisteredDefinition"},
        {"factory makes nothing", std::make_shared<SilentFactoryDefinition>(), Result::Null, Trace::Error,
            "LayerUI::createUI # NULL layerUI"},
        {"editor refuses", std::make_shared<RefusedDefinition>(), Result::Null, Trace::Error,
            "LayerUI::createUI # Could not not set layer in (anonymous namespace)::EditedUI"},
        {"no definition", nullptr, Result::Null, Trace::Error,
            "LayerUI::createUI # No definition to make a widget for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture traces;
        // Taken before the creation, so that a refused editor left undeleted would show as one
        // more in the null cases.
        const int aliveBefore = EditedUI::alive;
        std::unique_ptr<LayerUI> ui(LayerUI::createUI(c.definition));
        switch (c.result) {
        case Result::Edited: {
            auto* edited = dynamic_cast<EditedUI*>(ui.get());
            ASSERT_TRUE(edited);
            EXPECT_EQ(edited->edited, c.definition);
            EXPECT_FALSE(ui->parent());
            break;
        }
        case Result::Placeholder: {
            auto* placeholder = dynamic_cast<LayerUIPlaceholder*>(ui.get());
            ASSERT_TRUE(placeholder);
            EXPECT_EQ(placeholder->text(), "Placeholder for (anonymous namespace)::UnregisteredDefinition");
            break;
        }
        case Result::Null:
            EXPECT_FALSE(ui);
            EXPECT_EQ(EditedUI::alive, aliveBefore);
            break;
        }
        // The registered case has no trace and asks instead for silence at the error level and
        // above; its level is not used.
        if (c.trace)
            EXPECT_EQ(traces.count(c.level, c.trace), 1) << traces.dump().constData();
        else
            EXPECT_EQ(traces.countAtLeast(Trace::Error), 0) << traces.dump().constData();
    }
}

TEST(LayerUIPlugin, LookupReturnsTheFirstEntryForTheType)
{
    // Addresses are compared because the type alone does not tell editedPlugin from
    // shadowedPlugin, nor the factory editedPlugin from refusingPlugin.
    EXPECT_EQ(LayerUIPlugin::find(typeid(EditedDefinition)), &editedPlugin);
    EXPECT_EQ(LayerUIPlugin::find(EditedDefinition()), &editedPlugin);
    EXPECT_EQ(LayerUIPlugin::find(typeid(UnregisteredDefinition)), nullptr);
    // The dynamic type counts, not the static one.
    const EditorTest::BareDefinition& base = RefusedDefinition();
    EXPECT_EQ(LayerUIPlugin::find(base), &refusingPlugin);

    // A copy is not registered, and the original stays the one found.
    const int madeBefore = EditedUI::made;
    LayerUIPlugin copy(editedPlugin);
    EXPECT_EQ(LayerUIPlugin::find(typeid(EditedDefinition)), &editedPlugin);
    // The copy carries the factory along, so it makes an editor without being registered, and one
    // call raises the counter by one.
    std::unique_ptr<LayerUI> ui(copy.createLayerUI());
    EXPECT_TRUE(dynamic_cast<EditedUI*>(ui.get()));
    EXPECT_EQ(EditedUI::made, madeBefore + 1);
}

TEST(LayerUIPlaceholder, LabelsItselfUntilGivenADefinition)
{
    LayerUIPlaceholder placeholder;
    EXPECT_EQ(placeholder.text(), "LayerUIPlaceholder");
    EXPECT_EQ(placeholder.findChildren<QLabel*>().size(), 1);
    EXPECT_TRUE(placeholder.setLayerDefinition(std::make_shared<UnregisteredDefinition>()));
    placeholder.resize(380, 60);
    EditorTest::grabToPng(placeholder, "layer-ui-placeholder");
}

TEST(LayerUIFrame, FramesTheEditorUnderItsTypeName)
{
    // The QPointer only watches the editor; nothing owns it until the frame becomes its parent.
    QPointer<LayerUI> ui = LayerUI::createUI(std::make_shared<UnregisteredDefinition>());
    ASSERT_TRUE(ui);
    {
        LayerUIFrame frame(nullptr, ui);
        EXPECT_EQ(frame.geometry(), QRect(0, 0, 400, 400));
        EXPECT_TRUE(frame.autoFillBackground());
        EXPECT_EQ(ui->parentWidget(), &frame);
        // The frame is 400 by 400, and 10 + 380 and 30 + 360 both end at 390. That leaves 10
        // pixels at the left, right and bottom, and 30 at the top, where the label sits.
        EXPECT_EQ(ui->geometry(), QRect(10, 30, 380, 360));
        QLabel* label = nullptr;
        // Only direct children are searched, because the placeholder inside the frame has a label
        // of its own.
        for (QLabel* child : frame.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            label = child;
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), "ToneforgeUI::LayerUIPlaceholder");
        EXPECT_EQ(label->geometry(), QRect(1, 1, 200, 20));
        EditorTest::grabToPng(frame, "layer-ui-frame");
    }
    // The frame deleted the editor as its child, which cleared the QPointer.
    EXPECT_FALSE(ui);
}
