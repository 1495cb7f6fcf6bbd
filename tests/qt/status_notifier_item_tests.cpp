// Telling the program's own item in the lists that notification-area watchers keep.
#include "platform/qt/status_notifier_item.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

// Checks watcherListsItem against the bus name :1.8, first with one entry at a time, then with a
// list whose only match stands last. An entry counts when the name is the whole of it or is
// followed by a slash or an @, so a longer name that merely begins with the same characters, such
// as :1.80, must not match.
TEST(WatcherListsItem, FindsTheItemInEveryWatchersForm) {
    const QString item = QStringLiteral(":1.8");
    const struct {
        const char* entry;
        bool isItem;
    } cases[] = {
        {":1.8/StatusNotifierItem", true},   // KDE's, xfce4-panel's
        {":1.8@/StatusNotifierItem", true},  // GNOME's AppIndicator extension
        {":1.8", true},                      // gtk-sni-tray's
        {":1.80/StatusNotifierItem", false},
        {":1.80@/StatusNotifierItem", false},
        {":1.80", false},
        {":1.81", false},
        {":1.7/StatusNotifierItem", false},
        {"org.kde.StatusNotifierItem-8-1/StatusNotifierItem", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(watcherListsItem({QString::fromLatin1(c.entry)}, item), c.isItem) << c.entry;
    }
}

TEST(WatcherListsItem, LooksThroughTheWholeList) {
    const QStringList items{QStringLiteral(":1.3/StatusNotifierItem"),
                            QStringLiteral(":1.80/StatusNotifierItem"),
                            QStringLiteral(":1.8/StatusNotifierItem")};
    EXPECT_TRUE(watcherListsItem(items, QStringLiteral(":1.8")));
    // mid(0, 2) keeps the entries of :1.3 and :1.80 and drops the one match, so the answer must
    // turn false.
    EXPECT_FALSE(watcherListsItem(items.mid(0, 2), QStringLiteral(":1.8")));
    EXPECT_FALSE(watcherListsItem({}, QStringLiteral(":1.8")));
}

}  // namespace
}  // namespace pelmor
