/*
 * Tests EventSource<T>, a listener registry for one event type. It covers Notify with no
 * listeners, call order against registration order, duplicates, nulls, repeated removal, and two
 * sources inherited by one object staying apart. Recorder writes each call into a shared journal,
 * so both the listener called and the event can be checked in sequence.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DownloadProgressEvent.h"
#include "EventSource.h"
#include "ProductChangedEvent.h"

using namespace Veltrix;
using namespace Veltrix::UpdateManager;

namespace
{
// Appends its own address and the event's key to a shared journal.
struct Recorder : IEventListener<ProductChangedEvent>
{
    // Not owned; it must be set before the listener is notified, since OnEvent dereferences it
    // without a check.
    std::vector<std::pair<const Recorder*, std::string>>* journal = nullptr;
    void OnEvent(const ProductChangedEvent& event) override { journal->push_back({this, event.key.key}); }
};
}  // namespace

TEST(EventSource, NotifyWithoutListenersReturns)
{
    EventSource<ProductChangedEvent> source;
    // There is nothing to assert: the test passes as long as Notify on an empty set returns.
    source.Notify(ProductChangedEvent{ProductKey("A", "soft")});
}

TEST(EventSource, ListenersAreCalledOnceEachInAddressOrder)
{
    std::vector<std::pair<const Recorder*, std::string>> journal;
    Recorder recorders[3];
    for (Recorder& r : recorders)
        r.journal = &journal;

    EventSource<ProductChangedEvent> source;
    // Registered out of address order, one of them twice, plus a null that must be ignored.
    source.AddListener(&recorders[2]);
    source.AddListener(&recorders[0]);
    source.AddListener(nullptr);
    source.AddListener(&recorders[2]);
    source.AddListener(&recorders[1]);
    source.RemoveListener(&recorders[1]);
    source.RemoveListener(&recorders[1]);  // already gone: no effect

    source.Notify(ProductChangedEvent{ProductKey("A", "soft")});
    source.Notify(ProductChangedEvent{ProductKey("B", "soft")});

    // Each Notify reaches recorders[0] before recorders[2], the array's ascending address order,
    // though [2] was added first. The second registration of [2] adds no extra call, the null is
    // never called, and [1], once removed, is not heard.
    std::vector<std::pair<const Recorder*, std::string>> expected{
        {&recorders[0], "A"}, {&recorders[2], "A"}, {&recorders[0], "B"}, {&recorders[2], "B"}};
    EXPECT_EQ(journal, expected);
}

TEST(EventSource, ChannelsOfOneSourceObjectAreIndependent)
{
    // The manager inherits one source per event type; a listener of one type never hears another.
    struct Both : EventSource<ProductChangedEvent>, EventSource<DownloadProgressEvent>
    {
    } both;
    struct ProgressListener : IEventListener<DownloadProgressEvent>
    {
        std::vector<DownloadProgressEvent> seen;
        void OnEvent(const DownloadProgressEvent& event) override { seen.push_back(event); }
    } progress;
    std::vector<std::pair<const Recorder*, std::string>> journal;
    Recorder changed;
    changed.journal = &journal;

    // Both bases declare AddListener and Notify, so each call must name its base to pick the
    // channel.
    both.EventSource<ProductChangedEvent>::AddListener(&changed);
    both.EventSource<DownloadProgressEvent>::AddListener(&progress);
    both.EventSource<DownloadProgressEvent>::Notify(
        DownloadProgressEvent{ProductKey("A", "soft"), 0.5, false, true});

    // Only the progress channel was notified, so the ProductChangedEvent listener's journal stays
    // empty.
    EXPECT_TRUE(journal.empty());
    ASSERT_EQ(progress.seen.size(), 1u);
    EXPECT_DOUBLE_EQ(progress.seen[0].progress, 0.5);
    EXPECT_TRUE(progress.seen[0].interrupted);
    EXPECT_FALSE(progress.seen[0].finished);
}
