#include "tables/external_sort.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "language/errors.h"
#include "language/module.h"
#include "listings/output.h"
#include "memory/handles.h"
#include "platform/bytes.h"
#include "platform/host_fixture.h"
#include "platform/input.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "support/faulty_files.h"
#include "tables/file_layer.h"
#include "tables/tables_state.h"
#include "ui/screen_state.h"

using namespace tarnic;
using namespace tarnic::tables;

namespace {

// An entry: a 2-byte key with many duplicates, then the producer's
// sequence number big-endian, then filler. `wide` compares the sequence
// number too, as an index build's entries do.
constexpr uint32_t kEntry = 22;

template <class F>
int error_in(F&& act) {
    try {
        act();
    } catch (const TarnicError& e) {
        return e.number();
    }
    return 0;
}

std::string make_entry(uint32_t seq, std::mt19937& rng, int key_values) {
    std::string e(kEntry, '.');
    const auto k = static_cast<uint16_t>(rng() % static_cast<unsigned>(key_values));
    e[0] = static_cast<char>(k >> 8);
    e[1] = static_cast<char>(k);
    for (int i = 0; i < 4; ++i) e[static_cast<size_t>(2 + i)] = static_cast<char>(seq >> (24 - 8 * i));
    return e;
}

class ExternalSort : public tarnic_test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_EQ(chdir(root_.c_str()), 0);
    }
    void start(size_t arena) {
        ASSERT_TRUE(mem::memory_init(arena));
        ASSERT_TRUE(open_resource_container(TARNIC_CONTAINER));
        Module m;
        add_files(m);
        for (auto& c : m.purge_clients) mem::register_purge_client(c);
        listings::set_output_sink(listings::Stream::Console, &out_);
        settings().talk = false;
    }
    void TearDown() override {
        listings::set_output_sink(listings::Stream::Console, nullptr);
        platform::input().clear_typeahead();
        file_close_all();
        close_resource_container();
        mem::memory_shutdown();
        HostTest::TearDown();
    }
    // What the rest of the system can have: a sort that forgot a block
    // takes most of it.
    static uint64_t memory_left() { return mem::memory_stat(13) + mem::purgeable_bytes(); }
    int work_files() const {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(root_))
            if (e.path().extension() == ".TMP") ++n;
        return n;
    }
    // A descriptor whose producer gives `count` entries and whose consumer
    // collects them, noting the most work files that existed meanwhile.
    SortDescriptor descriptor(uint32_t expected, uint32_t count, int key_values, bool wide) {
        std::mt19937 rng(count * 31 + static_cast<unsigned>(key_values));
        given_.clear();
        for (uint32_t i = 0; i < count; ++i) given_.push_back(make_entry(i, rng, key_values));
        got_.clear();
        files_seen_ = 0;
        SortDescriptor d;
        d.entry_size = kEntry;
        d.key_offset = 0;
        d.key_length = wide ? 6 : 2;
        d.expected = expected;
        d.producer = [this](SortDescriptor&, uint8_t* slot) {
            if (next_ >= given_.size()) return 1;
            std::copy(given_[next_].begin(), given_[next_].end(), slot);
            ++next_;
            return 0;
        };
        d.consumer = [this](SortDescriptor&, const uint8_t* e) {
            if (got_.empty()) files_seen_ = work_files();
            got_.emplace_back(reinterpret_cast<const char*>(e), kEntry);
        };
        next_ = 0;
        return d;
    }
    // What the sort must give: the entries by key, equal keys in the
    // producer's order (the sequence number decides).
    std::vector<std::string> expected_order() const {
        std::vector<std::string> e = given_;
        std::stable_sort(e.begin(), e.end(), [](const std::string& a, const std::string& b) {
            return a.compare(0, 2, b, 0, 2) < 0;
        });
        return e;
    }

    listings::StringSink out_;
    std::vector<std::string> given_, got_;
    size_t next_ = 0;
    int files_seen_ = 0;
};

TEST_F(ExternalSort, NothingExpectedCallsNeitherSide) {
    start(1u << 20);
    SortDescriptor d = descriptor(0, 10, 5, false);
    EXPECT_TRUE(sort_entries(d));
    EXPECT_EQ(next_, 0u);
    EXPECT_TRUE(got_.empty());
}

TEST_F(ExternalSort, OneLoadGoesStraightToTheConsumerInStableOrder) {
    start(1u << 20);
    const uint64_t left = memory_left();
    SortDescriptor d = descriptor(5000, 5000, 7, false);
    EXPECT_TRUE(sort_entries(d));
    EXPECT_EQ(got_, expected_order());
    EXPECT_EQ(files_seen_, 0);
    EXPECT_EQ(work_files(), 0);
    EXPECT_GE(memory_left() + 4096, left);
}

// Runs spilled to work files and merged over several levels: with a tiny
// arena, and with a count beyond the one expected (the loads are planned
// from the expected count: 98 plans loads of 99 entries and one slot to
// look ahead, so 1300 entries make 14 runs, which need three levels and
// seven dummy runs).
TEST_F(ExternalSort, ManyRunsMergeOverSeveralLevels) {
    struct Case {
        size_t arena;
        uint32_t expected, count;
        int key_values;
        int levels;  // the highest merge level
    };
    const Case cases[] = {
        {1u << 20, 98, 1300, 50, 3},
        {1u << 20, 98, 594, 65536, 1},    // six runs: one merge
        {1u << 20, 98, 693, 3, 2},        // seven runs
        {160u << 10, 40000, 40000, 1000, 0},  // the arena decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        start(c.arena);
        screen_state().console_mode = ConsoleMode::Headless;
        settings().talk = true;
        settings().odometer = 1000;
        out_.clear();
        const uint64_t left = memory_left();
        SortDescriptor d = descriptor(c.expected, c.count, c.key_values, true);
        EXPECT_TRUE(sort_entries(d));
        std::vector<std::string> want = given_;
        std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
            return a.compare(0, 6, b, 0, 6) < 0;
        });
        EXPECT_EQ(got_, want);
        EXPECT_GT(files_seen_, 0);
        EXPECT_EQ(work_files(), 0);
        EXPECT_GE(memory_left() + 4096, left);
        const std::string& shown = out_.text();
        if (c.levels > 0) {
            for (int l = 2; l <= c.levels; ++l)
                EXPECT_NE(shown.find("keys merged at level " + std::to_string(l)), std::string::npos) << l;
            EXPECT_EQ(shown.find("keys merged at level " + std::to_string(c.levels + 1)), std::string::npos);
        } else {
            EXPECT_NE(shown.find("keys merged at level 3"), std::string::npos);
        }
        file_close_all();
        close_resource_container();
        mem::memory_shutdown();
    }
    // TearDown takes down what the last case started.
    start(1u << 20);
}

// Every number of runs up to four levels (the distribution's dummy runs
// differ with each), the last run shorter than the others.
TEST_F(ExternalSort, EveryRunCountMergesToTheWholeOrder) {
    start(1u << 20);
    for (uint32_t runs = 2; runs <= 45; ++runs) {
        SCOPED_TRACE(runs);
        SortDescriptor d = descriptor(98, runs * 99 - 40, 300, true);
        EXPECT_TRUE(sort_entries(d));
        std::vector<std::string> want = given_;
        std::sort(want.begin(), want.end());
        ASSERT_EQ(got_, want);
        EXPECT_EQ(work_files(), 0);
    }
}

TEST_F(ExternalSort, EscStopsTheSortAndLeavesNothingBehind) {
    start(1u << 20);
    settings().escape = true;
    const uint64_t left = memory_left();
    SortDescriptor d = descriptor(98, 1300, 50, true);
    auto produce = d.producer;
    d.producer = [&](SortDescriptor& s, uint8_t* slot) {
        if (next_ == 450) platform::input().stuff_keys({kKeyEsc});
        return produce(s, slot);
    };
    EXPECT_FALSE(sort_entries(d));
    EXPECT_TRUE(d.escaped);
    EXPECT_LT(next_, 1300u);
    EXPECT_TRUE(got_.empty());
    EXPECT_EQ(work_files(), 0);
    EXPECT_GE(memory_left() + 4096, left);

    // With SET ESCAPE OFF the key is left alone.
    settings().escape = false;
    d = descriptor(98, 1300, 50, true);
    platform::input().stuff_keys({kKeyEsc});
    EXPECT_TRUE(sort_entries(d));
    EXPECT_EQ(got_.size(), 1300u);
}

// An error anywhere inside (the producer, the consumer, a work file that
// cannot be written) comes out of the sort after every work file is gone
// and every block is freed.
TEST_F(ExternalSort, ErrorsInsideLeaveNoWorkFiles) {
    enum class Where { Producer, Consumer, DiskFull, ReadFault };
    for (Where where : {Where::Producer, Where::Consumer, Where::DiskFull, Where::ReadFault}) {
        SCOPED_TRACE(static_cast<int>(where));
        // Work files reach the disk only when the cache cannot hold them.
        const bool disk = where == Where::DiskFull || where == Where::ReadFault;
        start(disk ? 160u << 10 : 1u << 20);
        const uint64_t left = memory_left();
        SortDescriptor d = disk ? descriptor(30000, 30000, 1000, true) : descriptor(98, 1300, 50, true);
        auto produce = d.producer;
        auto consume = d.consumer;
        tarnic_test::FaultyFiles faults;
        if (where == Where::Producer)
            d.producer = [&](SortDescriptor& s, uint8_t* slot) {
                if (next_ == 1000) raise_error(err::RECORD_OUT_OF_RANGE);
                return produce(s, slot);
            };
        if (where == Where::Consumer)
            d.consumer = [&](SortDescriptor& s, const uint8_t* e) {
                consume(s, e);
                if (got_.size() == 500) raise_error(err::RECORD_OUT_OF_RANGE);
            };
        if (where == Where::DiskFull) faults.fail(tarnic_test::FileCall::Write, 1, tarnic_test::Fault::DiskFull, true);
        if (where == Where::ReadFault) {
            // A work file that cannot be read back.
            faults.only(".TMP");
            faults.fail(tarnic_test::FileCall::Read, 3, tarnic_test::Fault::IoError, true);
        }
        const int e = error_in([&] { sort_entries(d); });
        faults.clear();
        EXPECT_NE(e, 0);
        if (!disk) {
            EXPECT_EQ(e, err::RECORD_OUT_OF_RANGE);
        }
        if (where == Where::Consumer) {
            EXPECT_GT(files_seen_, 0);
        }
        EXPECT_EQ(work_files(), 0);
        EXPECT_GE(memory_left() + 4096, left);
        EXPECT_TRUE(tables_state().sort.active.empty());
        file_close_all();
        close_resource_container();
        mem::memory_shutdown();
    }
    start(1u << 20);
}

}  // namespace
