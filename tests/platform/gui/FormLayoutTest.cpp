/*
 * Checks where TFormLayout puts aligned and anchored controls of a form designed at 729 x 400. The
 * form registers its child widgets with a design rectangle, an alignment, anchors and, for one,
 * margins. One test applies the layout by hand to a form not yet shown, at two sizes; the other
 * relies on the events of a shown form, including a hidden panel that appears.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "platform/gui/FormLayout.h"
#include "tests/platform/gui/HookedForms.h"

namespace {

// A form designed at 729 x 400 with aligned panels around a client area and anchored controls.
class LayoutForm : public HookedForm {
public:
    LayoutForm() : HookedForm(nullptr, "LayoutForm") {
        // The margins are left 2, top 3, right 4 and bottom 5. At a width of 729 the panel gets
        // 729 - 2 - 4 = 723, and the next one starts at 3 + 30 + 5 = 38.
        layout.Add(top, {0, 0, 729, 30}, alTop, 0, {2, 3, 4, 5});
        layout.Add(hiddenTop, {0, 0, 729, 50}, alTop);
        layout.Add(secondTop, {0, 0, 729, 10}, alTop);
        layout.Add(bottom, {0, 380, 729, 20}, alBottom);
        layout.Add(left, {0, 0, 50, 100}, alLeft);
        // The design rectangle does not matter here: the client gets what the panels leave, in
        // height 400 - 38 - 10 - 20 = 332.
        layout.Add(client, {0, 0, 10, 10}, alClient);
        // Keeps its distance to the right edge: at a width of 1000 it moves by 271, from 702 to
        // 973. The stretched control below grows by the same 271, from 709 to 980.
        layout.Add(rightAnchored, {702, 100, 20, 10}, alNone, akRight | akTop);
        layout.Add(stretched, {10, 200, 709, 10}, alNone, akLeft | akRight | akTop);
        layout.Add(bottomAnchored, {10, 370, 30, 10}, alNone, akLeft | akBottom);
        // Without anchors it moves by about half the growth: 135 of 271 across and 100 of 200
        // down.
        layout.Add(floating, {354, 195, 20, 10}, alNone, 0);
        hiddenTop->hide();
        OnResize = [this] { sizeAtResize = client->size(); };
    }
    QWidget* top = new QWidget(this);
    QWidget* hiddenTop = new QWidget(this);
    QWidget* secondTop = new QWidget(this);
    QWidget* bottom = new QWidget(this);
    QWidget* left = new QWidget(this);
    QWidget* client = new QWidget(this);
    QWidget* rightAnchored = new QWidget(this);
    QWidget* stretched = new QWidget(this);
    QWidget* bottomAnchored = new QWidget(this);
    QWidget* floating = new QWidget(this);
    TFormLayout layout{this, {729, 400}};
    QSize sizeAtResize;
};

TEST(FormLayoutTest, AlignedAndAnchoredControlsFollowTheFormAtEverySize) {
    LayoutForm form;
    struct Case {
        QSize size;
        std::vector<QRect>
            expected;  // top, second top, bottom, left, client, right, stretched, bottom-anchored, floating
    };
    const std::vector<Case> cases = {
        {{729, 400},
         {{2, 3, 723, 30},
          {0, 38, 729, 10},
          {0, 380, 729, 20},
          {0, 48, 50, 332},
          {50, 48, 679, 332},
          {702, 100, 20, 10},
          {10, 200, 709, 10},
          {10, 370, 30, 10},
          {354, 195, 20, 10}}},
        {{1000, 600},
         {{2, 3, 994, 30},
          {0, 38, 1000, 10},
          {0, 580, 1000, 20},
          {0, 48, 50, 532},
          {50, 48, 950, 532},
          {973, 100, 20, 10},
          {10, 200, 980, 10},
          {10, 570, 30, 10},
          {489, 295, 20, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        form.resize(c.size);
        form.layout.Apply();  // the form is not shown: resizing it sends no event yet
        const std::vector<QWidget*> controls = {form.top,       form.secondTop,      form.bottom,
                                                form.left,      form.client,         form.rightAnchored,
                                                form.stretched, form.bottomAnchored, form.floating};
        for (std::size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]->geometry(), c.expected[i]) << i;
    }
}

TEST(FormLayoutTest, AShownControlTakesItsRoomAndTheFormsResizeHandlerSeesTheLayoutDone) {
    LayoutForm form;
    form.resize(729, 400);
    form.show();
    form.resize(800, 500);
    // The client's size as the handler saw it: 800 - 50 wide and 500 - 38 - 10 - 20 high, so the
    // layout came first.
    EXPECT_EQ(form.sizeAtResize, QSize(750, 432));
    form.hiddenTop->show();
    // The panel takes its place in the order of adding, between the two others, and its 50 pixels
    // come off the client: 432 becomes 382.
    EXPECT_EQ(form.hiddenTop->geometry(), QRect(0, 38, 800, 50));
    EXPECT_EQ(form.secondTop->geometry(), QRect(0, 88, 800, 10));
    EXPECT_EQ(form.client->geometry(), QRect(50, 98, 750, 382));
}

}  // namespace
