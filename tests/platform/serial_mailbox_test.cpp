// The bounded hand-over of received bytes from a port's thread to its owner's: order, the
// one pending turn, the bound (oldest deliveries dropped and counted, line-lost notices
// kept), and a producer and a consumer on two threads.

#include "serial/SerialMailbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::SerialMailbox;
using Mail = SerialMailbox::Mail;

Mail delivery(const char* bytes) { return Mail{QByteArray(bytes), false, {}, 1}; }
Mail notice(const char* reason) { return Mail{{}, true, QString::fromLatin1(reason), 1}; }

// What a mail is, for comparing lists: its bytes, or "lost: <reason>".
std::string describe(const Mail& mail) {
    return mail.lost ? "lost: " + mail.reason.toStdString() : mail.bytes.toStdString();
}

std::vector<std::string> takeAll(SerialMailbox& box) {
    std::vector<std::string> all;
    bool more = true;
    while (more) {
        const std::optional<Mail> mail = box.take(more);
        if (!mail) break;
        all.push_back(describe(*mail));
    }
    return all;
}

TEST(SerialMailbox, HandsOverOldestFirstAndAsksForOneTurnAtATime) {
    SerialMailbox box;
    bool more = true;
    EXPECT_FALSE(box.take(more).has_value());  // empty: nothing, and no further turn
    EXPECT_FALSE(more);

    EXPECT_TRUE(box.post(delivery("one")).wake);
    EXPECT_FALSE(box.post(delivery("two")).wake);  // the first turn is still pending
    EXPECT_FALSE(box.post(notice("the line hung up")).wake);
    EXPECT_EQ(box.waitingBytes(), 6);

    std::optional<Mail> first = box.take(more);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(describe(*first), "one");
    EXPECT_EQ(first->generation, 1);
    EXPECT_TRUE(more);
    EXPECT_FALSE(box.post(delivery("three")).wake);  // the turn asked for by `more` is pending
    EXPECT_EQ(takeAll(box), (std::vector<std::string>{"two", "lost: the line hung up", "three"}));
    EXPECT_EQ(box.waitingBytes(), 0);

    // With nothing left and no turn pending, the next post asks for one again.
    EXPECT_TRUE(box.post(delivery("four")).wake);
    EXPECT_EQ(box.droppedBytes(), 0);
}

// A post is a delivery's bytes, or "!" for a line-lost notice.
struct BoundCase {
    const char* name;
    qint64 bound;
    std::vector<const char*> posts;
    std::vector<qint64> droppedPerPost;
    std::vector<std::string> left;
};

TEST(SerialMailbox, KeepsWithinTheBoundByDroppingTheOldestDeliveries) {
    const BoundCase cases[] = {
        {"exactly the bound stays", 8, {"aaaa", "bbbb"}, {0, 0}, {"aaaa", "bbbb"}},
        {"one over drops the oldest whole", 10, {"aaaa", "bbbb", "cccc"}, {0, 0, 4}, {"bbbb", "cccc"}},
        {"a large one drops as many as it takes", 10, {"aa", "bb", "cc", "dddddddd"}, {0, 0, 0, 4}, {"cc", "dddddddd"}},
        {"a notice is never dropped and keeps its place", 6, {"aaa", "!", "bbb", "ccc", "ddd"}, {0, 0, 0, 3, 3},
         {"lost: gone", "ccc", "ddd"}},
        {"deliveries after a notice go too", 4, {"!", "aa", "bb", "cc"}, {0, 0, 0, 2}, {"lost: gone", "bb", "cc"}},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        SerialMailbox box(c.bound);
        qint64 dropped = 0;
        for (size_t i = 0; i < c.posts.size(); ++i) {
            const bool isNotice = std::string(c.posts[i]) == "!";
            const SerialMailbox::Posted posted = box.post(isNotice ? notice("gone") : delivery(c.posts[i]));
            EXPECT_EQ(posted.dropped, c.droppedPerPost[i]) << "post " << i;
            EXPECT_LE(box.waitingBytes(), c.bound) << "post " << i;
            dropped += posted.dropped;
        }
        EXPECT_EQ(box.droppedBytes(), dropped);
        qint64 leftBytes = 0;
        for (const std::string& mail : c.left) leftBytes += mail.rfind("lost: ", 0) == 0 ? 0 : qint64(mail.size());
        EXPECT_EQ(box.waitingBytes(), leftBytes);
        EXPECT_EQ(takeAll(box), c.left);
        EXPECT_EQ(box.droppedBytes(), dropped);  // taking does not count as dropping
    }
}

// The port's thread posts numbered deliveries while the owner's thread takes them, one turn
// per wake-up as the owner's event loop would run them. The owner starts late, so that
// with a small bound some are dropped for certain.
struct ConcurrentCase {
    const char* name;
    qint64 bound;
    bool expectDrops;
};

TEST(SerialMailbox, AProducerAndAConsumerOnTwoThreadsLoseNothingButWhatTheBoundDrops) {
    constexpr int Count = 20000;
    constexpr int HeadStart = 2000;  // posted before the owner takes any
    const auto bytesOf = [](int index) {
        QByteArray bytes = QByteArray::number(index).rightJustified(8, '0');
        return bytes + QByteArray(index % 29, char('a' + index % 26));
    };
    qint64 totalBytes = 0;
    for (int i = 0; i < Count; ++i) totalBytes += bytesOf(i).size();

    const ConcurrentCase cases[] = {
        {"room for everything", totalBytes, false},
        {"a bound far below the flood", 4096, true},
    };
    for (const ConcurrentCase& c : cases) {
        SCOPED_TRACE(c.name);
        SerialMailbox box(c.bound);
        std::mutex mutex;
        std::condition_variable changed;
        int turns = 0;  // turns of the owner's thread asked for and not yet run
        int mostTurns = 0;
        int posted = 0;
        qint64 droppedByPosts = 0;
        qint64 mostWaiting = 0;

        const auto askTurn = [&] {
            const std::lock_guard lock(mutex);
            mostTurns = std::max(mostTurns, ++turns);
            changed.notify_all();
        };
        std::thread port([&] {
            for (int i = 0; i < Count; ++i) {
                const SerialMailbox::Posted result = box.post(Mail{bytesOf(i), false, {}, 1});
                droppedByPosts += result.dropped;
                if (result.wake) askTurn();
                const std::lock_guard lock(mutex);
                posted = i + 1;
                changed.notify_all();
            }
        });

        std::vector<int> received;
        qint64 receivedBytes = 0;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return posted >= HeadStart; });
        }
        while (received.empty() || received.back() != Count - 1) {
            {
                std::unique_lock lock(mutex);
                if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return turns > 0; })) break;  // lost wake-up
                --turns;
            }
            mostWaiting = std::max(mostWaiting, box.waitingBytes());
            bool more = false;
            const std::optional<Mail> mail = box.take(more);
            if (more) askTurn();
            if (!mail) continue;
            received.push_back(mail->bytes.left(8).toInt());
            receivedBytes += mail->bytes.size();
            EXPECT_EQ(mail->bytes, bytesOf(received.back()));
        }
        port.join();

        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back(), Count - 1) << "the newest delivery must arrive";
        EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
        EXPECT_EQ(std::adjacent_find(received.begin(), received.end()), received.end()) << "one delivered twice";
        EXPECT_EQ(receivedBytes + box.droppedBytes(), totalBytes);
        EXPECT_EQ(box.droppedBytes(), droppedByPosts);
        EXPECT_EQ(box.waitingBytes(), 0);
        EXPECT_LE(mostWaiting, c.bound);
        EXPECT_EQ(mostTurns, 1) << "more than one turn was pending at once";
        EXPECT_EQ(turns, 0);
        if (c.expectDrops) {
            EXPECT_GT(box.droppedBytes(), 0);
        } else {
            EXPECT_EQ(box.droppedBytes(), 0);
            EXPECT_EQ(int(received.size()), Count);
        }
    }
}

}  // namespace
