// StaticIndex's files: what write() writes opens as a StaticIndexView and reads back as a
// StaticIndex that answer as the index did, and every bad file is refused, naming its fault.
#include <binary_search/static_index.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <istream>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "block_searches.h"
#include "index_files.h"
#include "sorted_data.h"

namespace {

using binsearch::StaticIndex;
using binsearch::StaticIndexView;
using binsearch::Verify;
using binsearch::detail::FileHeader;
using binsearch::detail::kHeaderBytes;
using index_files::Aligned;
using index_files::fileOf;

// Returns `size` sorted values of T: runs of duplicates, and T's extremes at both ends.
template <class T>
std::vector<T> sortedValues(std::size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> pick(-40, 80);
  std::vector<T> items(size);
  std::generate(items.begin(), items.end(), [&] {
    return static_cast<T>(std::is_signed_v<T> ? pick(engine) : pick(engine) + 40);
  });
  if (size >= 2) {
    items.front() = std::numeric_limits<T>::lowest();
    items.back() = std::numeric_limits<T>::max();
  }
  std::sort(items.begin(), items.end());
  return items;
}

// Expects `opened` to hold the elements of `index` and answer every key next to them as it does,
// one at a time and in batches.
template <class T, class Opened>
void expectAnswersAs(const StaticIndex<T>& index, const Opened& opened) {
  ASSERT_EQ(opened.size(), index.size());
  ASSERT_EQ(opened.bytes(), index.bytes());
  ASSERT_TRUE(std::equal(opened.sorted().begin(), opened.sorted().end(), index.sorted().begin(),
                         index.sorted().end()));
  std::vector<T> keys{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max()};
  sorted_data::appendNeighbours(std::vector<T>(index.sorted().begin(), index.sorted().end()), keys);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::ptrdiff_t> lower(keys.size());
  std::vector<std::ptrdiff_t> upper(keys.size());
  ASSERT_EQ(opened.lowerBoundEach(keys, lower), keys.size());
  ASSERT_EQ(opened.upperBoundEach(keys, upper), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(opened.lowerBound(keys[i]), index.lowerBound(keys[i])) << "key " << +keys[i];
    ASSERT_EQ(opened.upperBound(keys[i]), index.upperBound(keys[i])) << "key " << +keys[i];
    ASSERT_EQ(lower[i], index.lowerBound(keys[i])) << "key " << +keys[i];
    ASSERT_EQ(upper[i], index.upperBound(keys[i])) << "key " << +keys[i];
    ASSERT_EQ(opened.binarySearch(keys[i]), index.binarySearch(keys[i])) << "key " << +keys[i];
    ASSERT_TRUE(opened.equalRange(keys[i]) == index.equalRange(keys[i])) << "key " << +keys[i];
  }
}

template <class T>
class StaticIndexFileTyped : public testing::Test {};

using Elements =
    testing::Types<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                   std::uint32_t, std::int64_t, std::uint64_t, float, double>;
TYPED_TEST_SUITE(StaticIndexFileTyped, Elements);

// At the sizes where the index gains a level (a block, a block of blocks and one more) and
// either side of them: the view, in every mode, and the index read back answer as the index
// written, hold its bytes, and write the same file again.
TYPED_TEST(StaticIndexFileTyped, RoundTripsAreExactAtEveryLevelBoundary) {
  using T = TypeParam;
  constexpr std::size_t kBlock = StaticIndex<T>::kBlock;
  constexpr std::size_t kFanout = StaticIndex<T>::kFanout;
  std::vector<std::size_t> sizes{0, 1};
  for (const std::size_t boundary : {kBlock, kBlock * kFanout, kBlock * kFanout * kFanout}) {
    sizes.insert(sizes.end(), {boundary - 1, boundary, boundary + 1});
  }
  for (const std::size_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::vector<T> items = sortedValues<T>(size, static_cast<unsigned>(size));
    const StaticIndex<T> index{std::span<const T>(items)};
    const std::string file = fileOf(index);
    ASSERT_EQ(file.size(), kHeaderBytes + index.bytes());
    const Aligned copy(file);
    for (const Verify verify : {Verify::kHeader, Verify::kChecksum, Verify::kFull}) {
      const StaticIndexView<T> view(copy.bytes(), verify);
      // The view answers from the file's own bytes.
      if (size != 0) {
        EXPECT_EQ(static_cast<const void*>(view.sorted().data()),
                  static_cast<const void*>(copy.bytes().data() + kHeaderBytes));
      }
      expectAnswersAs(index, view);
      EXPECT_EQ(fileOf(view), file);
    }
    std::istringstream in(file, std::ios::binary);
    const StaticIndex<T> back = StaticIndex<T>::read(in);
    expectAnswersAs(index, back);
    EXPECT_EQ(fileOf(back), file);
    expectAnswersAs(index, index.view());
  }
}

// A file of an index of 1,000 int32 (3 levels: 63 blocks, 4 and 1) that each row changes.
std::string goodFile() {
  std::vector<std::int32_t> items(1000);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i] = static_cast<std::int32_t>(i / 3);
  }
  return fileOf(StaticIndex<std::int32_t>{std::span<const std::int32_t>(items)});
}

constexpr std::size_t kGoodBytes = kHeaderBytes + (63 + 4 + 1) * sizeof(std::int32_t) * 16;

using index_files::put;
using index_files::reseal;

// Refusals of the view and of read(), one row a fault: how the row changes the good file, and
// the message that names it after the thrower's name ("StaticIndexView: ",
// "StaticIndex::read: "). `readFault` is read()'s where it differs ("" where read takes it).
struct BadFile {
  const char* name;
  std::function<void(std::string&)> change;
  Verify verify;
  std::string fault;
  std::string readFault = "same";
};

std::vector<BadFile> badFiles() {
  const std::string count = " for its element count 1000";
  return {
      {"empty", [](std::string& f) { f.clear(); }, Verify::kHeader, "the file is empty"},
      {"truncated in the header", [](std::string& f) { f.resize(100); }, Verify::kHeader,
       "the file is truncated: 100 bytes, shorter than its 256-byte header"},
      {"truncated in the blocks", [](std::string& f) { f.resize(f.size() - 1); }, Verify::kHeader,
       "the file is truncated: 4607 bytes, where its header says 4608"},
      {"trailing bytes", [](std::string& f) { f += "abc"; }, Verify::kHeader,
       "the file has 3 bytes past the index, which ends at byte 4608",
       "the file has bytes past the index, which ends at byte 4608"},
      {"magic number", [](std::string& f) { f[7] = '\r'; }, Verify::kHeader,
       "not an index file: its magic number is wrong"},
      {"other byte order",
       [](std::string& f) { put(f, offsetof(FileHeader, byteOrder), std::uint32_t{0x04030201}); },
       Verify::kHeader, "the file is in the other byte order"},
      {"no byte order",
       [](std::string& f) { put(f, offsetof(FileHeader, byteOrder), std::uint32_t{0x01020403}); },
       Verify::kHeader, "the byte-order mark is not one of a byte order"},
      {"unknown version", [](std::string& f) { put(f, offsetof(FileHeader, version), 2U); },
       Verify::kHeader, "the file's format is version 2; this build reads version 1"},
      {"block size", [](std::string& f) { put(f, offsetof(FileHeader, blockBytes), 32U); },
       Verify::kHeader, "the file's blocks are 32 bytes; this build's are 64"},
      {"reserved", [](std::string& f) { put(f, offsetof(FileHeader, reserved), 1U); },
       Verify::kHeader, "the header's reserved fields are not zero"},
      {"last reserved", [](std::string& f) { f[kHeaderBytes - 1] = 1; }, Verify::kHeader,
       "the header's reserved fields are not zero"},
      {"count overflows",
       [](std::string& f) { put(f, offsetof(FileHeader, size), ~std::uint64_t{0}); },
       Verify::kHeader,
       "the element count 18446744073709551615 overflows the size of this machine's memory"},
      {"count's bytes overflow",
       [](std::string& f) { put(f, offsetof(FileHeader, size), std::uint64_t{1} << 62); },
       Verify::kHeader,
       "the element count 4611686018427387904 overflows the size of this machine's memory"},
      {"count past the file",
       [](std::string& f) { put(f, offsetof(FileHeader, size), std::uint64_t{2000}); },
       Verify::kHeader,
       "the header's capacity 1088 is not the layout's 2144 for its element count 2000"},
      {"capacity",
       [](std::string& f) { put(f, offsetof(FileHeader, capacity), std::uint64_t{1104}); },
       Verify::kHeader, "the header's capacity 1104 is not the layout's 1088" + count},
      {"levels", [](std::string& f) { put(f, offsetof(FileHeader, levels), 4U); }, Verify::kHeader,
       "the header's 4 levels are not the layout's 3" + count},
      {"an offset",
       [](std::string& f) { put(f, offsetof(FileHeader, offsets) + 8, std::uint64_t{4096}); },
       Verify::kHeader, "level 1's offset 4096 is not the layout's 4032" + count},
      {"an offset past the levels",
       [](std::string& f) {
         put(f, offsetof(FileHeader, offsets) + 3 * sizeof(std::uint64_t), std::uint64_t{64});
       },
       Verify::kHeader, "level 3's offset 64 is not the layout's 0" + count},
      {"padding past the last child, in every mode",
       [](std::string& f) { put(f, kHeaderBytes + 1067 * sizeof(std::int32_t), std::int32_t{5}); },
       Verify::kHeader,
       "the separator at element 1067, past its level's last child, is not T's highest value"},
      {"padding past the top node's last child",
       [](std::string& f) { put(f, kHeaderBytes + 1075 * sizeof(std::int32_t), std::int32_t{-9}); },
       Verify::kHeader,
       "the separator at element 1075, past its level's last child, is not T's highest value"},
      {"a flipped bit in the blocks", [](std::string& f) { f[kHeaderBytes + 100] ^= 4; },
       Verify::kChecksum, "the checksum does not match"},
      {"a flipped bit in the checksum",
       [](std::string& f) { f[offsetof(FileHeader, checksum)] ^= 1; }, Verify::kChecksum,
       "the checksum does not match"},
      {"elements out of order",
       [](std::string& f) {
         put(f, kHeaderBytes + 10 * sizeof(std::int32_t), std::int32_t{99});
         reseal(f);
       },
       Verify::kFull, "the elements are not sorted: element 11 is less than element 10"},
      {"padding",
       [](std::string& f) {
         put(f, kHeaderBytes + 1000 * sizeof(std::int32_t), std::int32_t{400});
         reseal(f);
       },
       Verify::kFull, "the padding at element 1000 is not T's highest value"},
      {"a separator",
       [](std::string& f) {
         put(f, kHeaderBytes + (63 * 16 + 5) * sizeof(std::int32_t), std::int32_t{7});
         reseal(f);
       },
       Verify::kFull, "the separator at element 1013 is not the first element under its child"},
  };
}

TEST(StaticIndexFileRefuses, EveryBadFileNamingItsFault) {
  const std::string good = goodFile();
  ASSERT_EQ(good.size(), kGoodBytes);
  for (const BadFile& row : badFiles()) {
    SCOPED_TRACE(row.name);
    std::string file = good;
    row.change(file);
    const Aligned copy(file);
    try {
      const StaticIndexView<std::int32_t> view(copy.bytes(), row.verify);
      ADD_FAILURE() << "the view took the file";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()).rfind("StaticIndexView: " + row.fault, 0), 0) << e.what();
    }
    // A mode that checks less takes the file (where it reads that far at all).
    if (row.verify != Verify::kHeader && file.size() == kGoodBytes) {
      EXPECT_NO_THROW(StaticIndexView<std::int32_t>(copy.bytes(), Verify::kHeader));
    }
    std::istringstream in(file, std::ios::binary);
    const std::string readFault = row.readFault == "same" ? row.fault : row.readFault;
    try {
      static_cast<void>(StaticIndex<std::int32_t>::read(in));
      ADD_FAILURE() << "read() took the file";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()).rfind("StaticIndex::read: " + readFault, 0), 0) << e.what();
    }
  }
}

// The element type is part of the file: each other type refuses it by name, and a header of
// unprintable bytes is named in '?'s.
TEST(StaticIndexFileRefuses, AnotherElementTypeByName) {
  std::string file = goodFile();
  const auto refusal = [&](auto element) {
    using T = decltype(element);
    const Aligned copy(file);
    try {
      const StaticIndexView<T> view(copy.bytes());
    } catch (const std::invalid_argument& e) {
      return std::string(e.what());
    }
    return std::string("taken");
  };
  EXPECT_EQ(refusal(std::uint32_t{}),
            "StaticIndexView: the file holds elements of type i32, not u32");
  EXPECT_EQ(refusal(std::int64_t{}),
            "StaticIndexView: the file holds elements of type i32, not i64");
  EXPECT_EQ(refusal(float{}), "StaticIndexView: the file holds elements of type i32, not f32");
  EXPECT_EQ(refusal(std::int8_t{}), "StaticIndexView: the file holds elements of type i32, not i8");
  put(file, offsetof(FileHeader, type), std::array<char, 4>{'i', '3', '\x1b', '\n'});
  EXPECT_EQ(refusal(std::int32_t{}),
            "StaticIndexView: the file holds elements of type i3??, not i32");
}

// A view needs the file where a mapping puts it, at a 64-byte boundary; read() takes any stream.
TEST(StaticIndexFileRefuses, MisalignedMemory) {
  const std::string file = goodFile();
  for (const std::size_t shift :
       {std::size_t{1}, std::size_t{4}, std::size_t{8}, std::size_t{32}}) {
    SCOPED_TRACE(shift);
    const Aligned copy(file, shift);
    try {
      const StaticIndexView<std::int32_t> view(copy.bytes(), Verify::kHeader);
      ADD_FAILURE() << "the view took the file";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "StaticIndexView: the file's memory is not aligned to 64 bytes");
    }
  }
  EXPECT_NO_THROW(StaticIndexView<std::int32_t>(Aligned(file).bytes()));
}

// Every file that differs from a good one in one bit is refused by the checksum's mode, where
// the header's checks do not refuse it first.
TEST(StaticIndexFileRefuses, EveryFlippedBit) {
  std::vector<std::int32_t> items(40);
  std::iota(items.begin(), items.end(), -7);
  const std::string good = fileOf(StaticIndex<std::int32_t>{std::span<const std::int32_t>(items)});
  for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::string file = good;
    file[bit / 8] = static_cast<char>(file[bit / 8] ^ (1 << (bit % 8)));
    EXPECT_THROW(StaticIndexView<std::int32_t>(Aligned(file).bytes()), std::invalid_argument)
        << "bit " << bit;
  }
}

// Verify::kHeader answers a body changed behind the checksum's back, wrongly perhaps, but only
// from the file's bytes (AddressSanitizer watches the asan workflow) and inside 0..size(). The
// last node of each level stays as written (a change to its padding is refused on opening);
// every other byte of the blocks may change.
TEST(StaticIndexFileHeaderMode, ReadsOnlyInsideACorruptFile) {
  std::mt19937 engine(2026);
  const std::vector<std::uint64_t> items = sortedValues<std::uint64_t>(5000, 7);
  const std::string good =
      fileOf(StaticIndex<std::uint64_t>{std::span<const std::uint64_t>(items)});
  const auto layout = binsearch::detail::layoutOf<std::uint64_t>(items.size(), 0);
  ASSERT_TRUE(layout.has_value());
  std::uniform_int_distribution<std::size_t> at(kHeaderBytes, good.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint64_t> keys{0, 1, ~std::uint64_t{0}};
  sorted_data::appendNeighbours(items, keys);
  std::vector<std::ptrdiff_t> results(keys.size());
  for (int round = 0; round < 40; ++round) {
    std::string file = good;
    for (int i = 0; i < 1 + round * 10; ++i) {
      file[at(engine)] = static_cast<char>(byte(engine));
    }
    // Separators at T's lowest, which every query counts, lead each level to its right edge.
    for (std::size_t i = kHeaderBytes + items.size() * 8; i < file.size();
         i += 1 + static_cast<std::size_t>(round)) {
      file[i] = 0;
    }
    for (std::size_t level = 1; level < layout->levels; ++level) {
      const std::size_t last =
          kHeaderBytes + (layout->offsets[level] + layout->last[level] * 8) * 8;
      std::copy_n(good.begin() + static_cast<std::ptrdiff_t>(last), 64,
                  file.begin() + static_cast<std::ptrdiff_t>(last));
    }
    const Aligned copy(file);
    const StaticIndexView<std::uint64_t> view(copy.bytes(), Verify::kHeader);
    // Groups apart and interleaved, whose loops are not the single query's.
    using Interleaved = binsearch::IndexShape<4, 0>;
    ASSERT_EQ(view.lowerBoundEach(keys, results), keys.size());
    ASSERT_TRUE(std::all_of(results.begin(), results.end(), [](auto r) { return r <= 5000; }));
    ASSERT_EQ(
        (view.template upperBoundEach<StaticIndexView<std::uint64_t>::kDefaultSearch, Interleaved>(
            keys, results)),
        keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      ASSERT_LE(results[i], 5000);
      ASSERT_GE(view.upperBound(keys[i]), 0);
      ASSERT_LE(view.upperBound(keys[i]), 5000);
    }
  }
}

// 3.7's spellings of Verify still compile, as deprecated aliases of the new ones.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
static_assert(Verify::header == Verify::kHeader && Verify::checksum == Verify::kChecksum &&
              Verify::full == Verify::kFull);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

template <class T>
class StaticIndexFileCorrupt : public testing::Test {};
using CorruptElements = testing::Types<std::uint8_t, std::int32_t, std::uint64_t>;
TYPED_TEST_SUITE(StaticIndexFileCorrupt, CorruptElements);

// Expects every query of `view` through every block search that runs here, single and in
// batches apart and interleaved, to answer inside 0..size() (binarySearch -1..size() - 1).
template <class T>
void expectAnswersInside(const StaticIndexView<T>& view, const std::vector<T>& keys) {
  const auto n = static_cast<std::ptrdiff_t>(view.size());
  const auto inside = [n](std::ptrdiff_t answer) { return answer >= 0 && answer <= n; };
  std::vector<std::ptrdiff_t> results(keys.size());
  block_searches::forEach([&](auto form) {
    constexpr binsearch::BlockSearch kSearch = decltype(form)::value;
    SCOPED_TRACE("block search: " + block_searches::nameOf(kSearch));
    for (const T key : keys) {
      ASSERT_TRUE(inside(view.template lowerBound<kSearch>(key)));
      ASSERT_TRUE(inside(view.template upperBound<kSearch>(key)));
      ASSERT_TRUE(inside(view.template binarySearch<kSearch>(key) + 1));
    }
    ASSERT_EQ(view.template lowerBoundEach<kSearch>(keys, results), keys.size());
    ASSERT_TRUE(std::all_of(results.begin(), results.end(), inside));
    using Interleaved = binsearch::IndexShape<4, 0>;
    ASSERT_EQ((view.template upperBoundEach<kSearch, Interleaved>(keys, results)), keys.size());
    ASSERT_TRUE(std::all_of(results.begin(), results.end(), inside));
  });
}

// Files damaged at random are refused on opening or answered from inside their bytes, by every
// block search, over 1-, 4- and 8-byte elements. The bytes end right before a page that may not
// be read, so a read past them faults without a sanitizer. Odd rounds write T's lowest value,
// which every query counts, into the padding of a level's last node, which would lead queries
// past the file: opening must refuse them. Even rounds damage every other byte of the blocks,
// and write T's lowest into separators, which leads queries to each level's right edge.
TYPED_TEST(StaticIndexFileCorrupt, IsRefusedOrReadOnlyInsideByEveryBlockSearch) {
  using T = TypeParam;
  if constexpr (!index_files::Guarded::kAvailable) {
    GTEST_SKIP() << "needs mmap (POSIX) for the page that may not be read";
  } else {
    constexpr std::size_t kBlock = StaticIndex<T>::kBlock;
    constexpr std::size_t kFanout = StaticIndex<T>::kFanout;
    // Three levels: 3 * kFanout + 1 blocks, 4 nodes above them, and a root with 4 children.
    const std::vector<T> items = sortedValues<T>(kBlock * kFanout * 3 + 5, 11);
    const std::string good = fileOf(StaticIndex<T>{std::span<const T>(items)});
    const auto layout = binsearch::detail::layoutOf<T>(items.size(), 0);
    ASSERT_TRUE(layout.has_value());
    ASSERT_EQ(layout->levels, 3U);
    const auto lastNodeAt = [&](std::size_t level) {
      return kHeaderBytes + (layout->offsets[level] + layout->last[level] * kBlock) * sizeof(T);
    };
    std::vector<T> keys{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max()};
    sorted_data::appendNeighbours(items, keys);
    std::mt19937 engine(2027);
    std::uniform_int_distribution<std::size_t> at(kHeaderBytes, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    int refused = 0;
    for (int round = 0; round < 24; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      std::string file = good;
      if (round % 2 == 1) {
        // The last separator of level 1's last node, or of the root: both stand for no child.
        const std::size_t level = 1 + static_cast<std::size_t>(round / 2) % 2;
        index_files::put(file, lastNodeAt(level) + (kBlock - 1) * sizeof(T),
                         std::numeric_limits<T>::lowest());
      } else {
        for (int i = 0; i < 1 + round * 20; ++i) {
          file[at(engine)] = static_cast<char>(byte(engine));
        }
        for (std::size_t i = kHeaderBytes + layout->bottomEnd() * sizeof(T); i < file.size();
             i += (1 + static_cast<std::size_t>(round)) * sizeof(T)) {
          index_files::put(file, i, std::numeric_limits<T>::lowest());
        }
        for (std::size_t level = 1; level < layout->levels; ++level) {
          const auto last = static_cast<std::ptrdiff_t>(lastNodeAt(level));
          std::copy_n(good.begin() + last, binsearch::detail::kBlockBytes, file.begin() + last);
        }
      }
      const index_files::Guarded copy(file);
      try {
        const StaticIndexView<T> view(copy.bytes(), Verify::kHeader);
        expectAnswersInside(view, keys);
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(round % 2, 1) << e.what();
        ++refused;
      }
    }
    EXPECT_EQ(refused, 12);
  }
}

// A stream buffer that takes `limit` bytes, then fails, and fails to flush where `syncFails`
// (as a buffered file does whose disk is full); or, for reading, fails outright.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::size_t limit, bool syncFails = false)
      : limit_(limit), syncFails_(syncFails) {}

 protected:
  std::streamsize xsputn(const char* /*bytes*/, std::streamsize count) override {
    const auto taken = std::min<std::size_t>(static_cast<std::size_t>(count), limit_);
    limit_ -= taken;
    return static_cast<std::streamsize>(taken);
  }
  int_type overflow(int_type /*c*/) override { return traits_type::eof(); }
  int sync() override { return syncFails_ ? -1 : 0; }
  int_type underflow() override { throw std::runtime_error("the disk is gone"); }

 private:
  std::size_t limit_;
  bool syncFails_;
};

TEST(StaticIndexFileStreams, AFailedWriteIsAnErrorNamingWhatFailed) {
  std::vector<double> items(100);
  std::iota(items.begin(), items.end(), 0.5);
  const StaticIndex<double> index{std::span<const double>(items)};
  // The bytes the stream takes, and the message.
  const std::array<std::pair<std::size_t, const char*>, 4> rows{{
      {0, "StaticIndex::write: the stream failed to take the header (256 bytes)"},
      {255, "StaticIndex::write: the stream failed to take the header (256 bytes)"},
      {256, "StaticIndex::write: the stream failed to take the blocks (1024 bytes)"},
      {256 + 1023, "StaticIndex::write: the stream failed to take the blocks (1024 bytes)"},
  }};
  for (const auto& [limit, message] : rows) {
    SCOPED_TRACE(limit);
    FailingBuffer buffer(limit);
    std::ostream out(&buffer);
    try {
      index.write(out);
      ADD_FAILURE() << "the write succeeded";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  FailingBuffer enough(256 + 1024);
  std::ostream out(&enough);
  EXPECT_NO_THROW(index.write(out));
}

// Every byte taken but the flush failed: the file may be lost, and write() says so.
TEST(StaticIndexFileStreams, AFailedFlushIsAnError) {
  std::vector<double> items(100);
  std::iota(items.begin(), items.end(), 0.5);
  const StaticIndex<double> index{std::span<const double>(items)};
  FailingBuffer buffer(256 + 1024, /*syncFails=*/true);
  std::ostream out(&buffer);
  try {
    index.write(out);
    ADD_FAILURE() << "the write succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "StaticIndex::write: the stream failed to flush the file (1280 bytes)");
  }
}

// A file small enough to wait in std::ofstream's buffer reaches a full device only when the
// stream is flushed, which write() does before it returns.
TEST(StaticIndexFileStreams, AFullDeviceIsAnError) {
  std::ofstream out("/dev/full", std::ios::binary);
  if (!out.is_open()) {
    GTEST_SKIP() << "needs /dev/full (Linux)";
  }
  const std::vector<double> items(10, 1.0);
  const StaticIndex<double> index{std::span<const double>(items)};
  EXPECT_THROW(index.write(out), std::runtime_error);
}

// A view that checked only the header writes the checksum that its file carried, so a damaged
// file is never re-sealed: what it writes is the damaged file itself, which the checksum's
// mode refuses.
TEST(StaticIndexFileWrites, AViewNeverResealsADamagedFile) {
  std::string damaged = goodFile();
  put(damaged, kHeaderBytes + 5 * sizeof(std::int32_t), std::int32_t{10});
  const Aligned copy(damaged);
  const StaticIndexView<std::int32_t> view(copy.bytes(), Verify::kHeader);
  const std::string written = fileOf(view);
  EXPECT_EQ(written, damaged);
  EXPECT_THROW(StaticIndexView<std::int32_t>(Aligned(written).bytes(), Verify::kChecksum),
               std::invalid_argument);
}

TEST(StaticIndexFileStreams, AFailedReadIsAnErrorNotAFault) {
  FailingBuffer buffer(0);
  std::istream in(&buffer);
  try {
    static_cast<void>(StaticIndex<double>::read(in));
    ADD_FAILURE() << "the read succeeded";
  } catch (const std::invalid_argument& e) {
    ADD_FAILURE() << "a fault of the file: " << e.what();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "StaticIndex::read: the stream failed");
  }
}

// A header that claims more blocks than its stream holds is refused when the stream ends, with
// no more memory taken than the stream held (here, 2^40 elements claimed).
TEST(StaticIndexFileStreams, AHeaderThatClaimsTooMuchIsRefusedAtTheStreamsEnd) {
  std::string file = goodFile();
  const auto layout =
      binsearch::detail::layoutOf<std::int32_t>(std::uint64_t{1} << 40, kHeaderBytes);
  ASSERT_TRUE(layout.has_value());
  put(file, offsetof(FileHeader, size), std::uint64_t{1} << 40);
  put(file, offsetof(FileHeader, capacity), std::uint64_t{layout->capacity});
  put(file, offsetof(FileHeader, levels), static_cast<std::uint32_t>(layout->levels));
  for (std::size_t level = 0; level < layout->levels; ++level) {
    put(file, offsetof(FileHeader, offsets) + level * 8, std::uint64_t{layout->offsets[level] * 4});
  }
  std::istringstream in(file, std::ios::binary);
  try {
    static_cast<void>(StaticIndex<std::int32_t>::read(in));
    ADD_FAILURE() << "the read succeeded";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind(
            "StaticIndex::read: the file is truncated: 4608 bytes, where its header says ", 0),
        0)
        << e.what();
  }
}

}  // namespace
