#include "model/RowOrder.h"

#include "db/ResultSet.h"
#include "model/CellText.h"

#include <QCollator>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace quarvel::model {

namespace {

// The threads the pieces of one order or filter run on: a pool of their own. The work that waits
// for them runs elsewhere (orderJobPool()), and nothing else queues here: a thread of a pool that
// waits for work queued on the same pool can wait for ever once every thread does, and the
// painter, which also hands work to Qt's global pool and waits for it, would wait with them.
QThreadPool* piecePool()
{
    static QThreadPool pool;
    return &pool;
}

// Rows are worked on in chunks of this many, spread over the pool; the cancel flag is asked
// between chunks, so a cancel is seen within a few milliseconds.
constexpr int kChunkRows = 1 << 14;

// Calls `work(begin, end)` for the chunks of [0, count), in parallel; false when canceled.
template <typename Work>
bool forChunks(int count, const Canceled& canceled, Work work)
{
    std::vector<int> starts;
    for (int begin = 0; begin < count; begin += kChunkRows)
        starts.push_back(begin);
    QtConcurrent::blockingMap(piecePool(), starts, [&](int begin) {
        if (!canceled())
            work(begin, qMin(count, begin + kChunkRows));
    });
    return !canceled();
}

// Sorts `items` by `less` (a total order), in runs sorted in parallel and then merged pass by
// pass; false when canceled.
template <typename Item, typename Less>
bool parallelSort(std::vector<Item>& items, Less less, const Canceled& canceled)
{
    const size_t count = items.size();
    constexpr size_t kRun = size_t(1) << 15;
    std::vector<size_t> runs;
    for (size_t begin = 0; begin < count; begin += kRun)
        runs.push_back(begin);
    QtConcurrent::blockingMap(piecePool(), runs, [&](size_t begin) {
        if (!canceled())
            std::sort(items.begin() + qsizetype(begin),
                      items.begin() + qsizetype(qMin(count, begin + kRun)), less);
    });
    if (canceled())
        return false;
    std::vector<Item> merged(count);
    for (size_t width = kRun; width < count; width *= 2) {
        std::vector<size_t> pairs;
        for (size_t begin = 0; begin < count; begin += 2 * width)
            pairs.push_back(begin);
        QtConcurrent::blockingMap(piecePool(), pairs, [&](size_t begin) {
            if (canceled())
                return;
            const auto first = items.begin() + qsizetype(begin);
            const auto middle = items.begin() + qsizetype(qMin(count, begin + width));
            const auto last = items.begin() + qsizetype(qMin(count, begin + 2 * width));
            std::merge(first, middle, middle, last, merged.begin() + qsizetype(begin), less);
        });
        if (canceled())
            return false;
        items.swap(merged);
    }
    return true;
}

int compareBytes(QByteArrayView a, QByteArrayView b)
{
    const qsizetype shorter = qMin(a.size(), b.size());
    // An empty view may point nowhere, which memcmp may not be given.
    if (const int common = shorter > 0 ? std::memcmp(a.data(), b.data(), size_t(shorter)) : 0)
        return common;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// --- Exact numbers: INT, BIGINT UNSIGNED, DECIMAL, YEAR -----------------------------------------

// A number's digits: the sign, the whole part without leading zeros, the fraction without
// trailing zeros.
struct Digits
{
    bool negative = false;
    QByteArrayView whole;
    QByteArrayView fraction;
};

std::optional<Digits> digitsOf(QByteArrayView text)
{
    Digits d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        d.negative = text[i++] == '-';
    const qsizetype wholeStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    qsizetype wholeEnd = i;
    qsizetype fractionStart = i, fractionEnd = i;
    if (i < text.size() && text[i] == '.') {
        fractionStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        fractionEnd = i;
    }
    if (i != text.size() || (wholeEnd == wholeStart && fractionEnd == fractionStart))
        return std::nullopt;
    qsizetype wholeFrom = wholeStart;
    while (wholeFrom < wholeEnd && text[wholeFrom] == '0')
        ++wholeFrom;
    while (fractionEnd > fractionStart && text[fractionEnd - 1] == '0')
        --fractionEnd;
    d.whole = text.sliced(wholeFrom, wholeEnd - wholeFrom);
    d.fraction = text.sliced(fractionStart, fractionEnd - fractionStart);
    if (d.whole.isEmpty() && d.fraction.isEmpty())
        d.negative = false; // -0 is 0
    return d;
}

int compareMagnitude(const Digits& a, const Digits& b)
{
    if (a.whole.size() != b.whole.size())
        return a.whole.size() < b.whole.size() ? -1 : 1;
    if (const int whole = compareBytes(a.whole, b.whole))
        return whole;
    // Fractions compare digit by digit; with trailing zeros gone, the longer of two that agree
    // so far is the larger.
    return compareBytes(a.fraction, b.fraction);
}

int compareDigits(const Digits& a, const Digits& b)
{
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    const int magnitude = compareMagnitude(a, b);
    return a.negative ? -magnitude : magnitude;
}

// Numbers of up to 20 whole digits (and below 2^64) and 19 fraction digits as two integers whose
// order is the numbers' order; others (DECIMAL(65) and the like) compare by their digits.
struct ExactKey
{
    enum Rank : quint8
    {
        Negative,
        Positive,
        Long,
        NotANumber
    };
    quint64 whole = 0;
    quint64 fraction = 0;
    Rank rank = NotANumber;
};

constexpr int kFractionDigits = 19;

ExactKey exactKeyOf(QByteArrayView text)
{
    const std::optional<Digits> d = digitsOf(text);
    if (!d)
        return {};
    if (d->whole.size() > 20 || d->fraction.size() > kFractionDigits)
        return {0, 0, ExactKey::Long};
    quint64 whole = 0;
    for (const char c : d->whole) {
        const quint64 digit = quint64(c - '0');
        if (whole > (~quint64(0) - digit) / 10)
            return {0, 0, ExactKey::Long};
        whole = whole * 10 + digit;
    }
    quint64 fraction = 0;
    for (int i = 0; i < kFractionDigits; ++i)
        fraction = fraction * 10 + quint64(i < d->fraction.size() ? d->fraction[i] - '0' : 0);
    if (d->negative)
        return {~whole, ~fraction, ExactKey::Negative};
    return {whole, fraction, ExactKey::Positive};
}

// --- Approximate numbers: FLOAT, DOUBLE
// -----------------------------------------------------------

std::optional<double> doubleOf(QByteArrayView text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [at, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || at != end || std::isnan(value))
        return std::nullopt;
    return value;
}

// --- Dates and times
// ------------------------------------------------------------------------------

// Reads `count` digits at `at`; false when they are not all digits.
bool readDigits(QByteArrayView text, qsizetype& at, int count, qint64& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

// ".ffffff" at `at`, if there, as microseconds; false when malformed.
bool readMicroseconds(QByteArrayView text, qsizetype& at, qint64& micro)
{
    micro = 0;
    if (at == text.size())
        return true;
    if (text[at] != '.')
        return false;
    ++at;
    int digits = 0;
    for (; at < text.size(); ++at, ++digits) {
        const char c = text[at];
        if (c < '0' || c > '9' || digits == 6)
            return false;
        micro = micro * 10 + (c - '0');
    }
    for (; digits < 6; ++digits)
        micro *= 10;
    return true;
}

// "hh:mm:ss[.ffffff]" at `at` to the end, as microseconds of the day (hours as wide as given).
bool readClock(QByteArrayView text, qsizetype& at, int hourDigits, qint64& micro)
{
    qint64 hours = 0, minutes = 0, seconds = 0, fraction = 0;
    if (!readDigits(text, at, hourDigits, hours) || at >= text.size() || text[at++] != ':' ||
        !readDigits(text, at, 2, minutes) || at >= text.size() || text[at++] != ':' ||
        !readDigits(text, at, 2, seconds) || !readMicroseconds(text, at, fraction))
        return false;
    if (minutes > 59 || seconds > 59)
        return false;
    micro = ((hours * 60 + minutes) * 60 + seconds) * 1000000 + fraction;
    return true;
}

// DATE "yyyy-mm-dd" and DATETIME "yyyy-mm-dd hh:mm:ss[.ffffff]" as a number in their order
// (zero dates first); TIME "[-]h:mm:ss[.ffffff]" (hours up to three digits and more) as signed
// microseconds.
std::optional<qint64> temporalOf(db::FieldKind kind, QByteArrayView text)
{
    qsizetype at = 0;
    if (kind == db::FieldKind::Time) {
        const bool negative = !text.isEmpty() && text[0] == '-';
        at = negative ? 1 : 0;
        qsizetype colon = at;
        while (colon < text.size() && text[colon] >= '0' && text[colon] <= '9')
            ++colon;
        const qsizetype hourDigits = colon - at;
        qint64 micro = 0;
        if (hourDigits < 1 || hourDigits > 9 || !readClock(text, at, int(hourDigits), micro) ||
            at != text.size())
            return std::nullopt;
        return negative ? -micro : micro;
    }
    qint64 year = 0, month = 0, day = 0;
    if (!readDigits(text, at, 4, year) || at >= text.size() || text[at++] != '-' ||
        !readDigits(text, at, 2, month) || at >= text.size() || text[at++] != '-' ||
        !readDigits(text, at, 2, day) || month > 12 || day > 31)
        return std::nullopt;
    qint64 micro = 0;
    if (at < text.size()) {
        if (text[at] != ' ' && text[at] != 'T')
            return std::nullopt;
        ++at;
        if (!readClock(text, at, 2, micro) || at != text.size() ||
            micro >= qint64(24) * 3600 * 1000000)
            return std::nullopt;
    }
    return ((year * 13 + month) * 32 + day) * (qint64(86400) * 1000000) + micro;
}

// --- Text ---------------------------------------------------------------------------------------

// The text a value is ordered by: what the grid shows of it, without the "…".
QString collatedText(QByteArrayView bytes)
{
    const qsizetype byteLimit = qsizetype(kMaxShownChars) * 4;
    QString text = QString::fromUtf8(bytes.size() > byteLimit ? bytes.first(byteLimit) : bytes);
    if (text.size() > kMaxShownChars)
        text.truncate(kMaxShownChars);
    return text;
}

// Whether a value goes before another, given how they compare (`c`) and their stored places:
// descending reverses the values, and equal ones keep the stored order either way.
bool goesBefore(int c, bool descending, int place, int otherPlace)
{
    if (descending)
        c = -c;
    return c != 0 ? c < 0 : place < otherPlace;
}

// --- Collation keys -------------------------------------------------------------------------

using CollationKeys = std::vector<std::optional<QCollatorSortKey>>;

// From this many values on, text is sorted through buckets (below).
constexpr size_t kBucketSortFrom = size_t(1) << 14;

// The places of `keys` in their order (reversed when descending), equal keys by place. A
// collation key is long and lives on its own on the heap: comparing two costs a walk through
// memory, and a plain sort of a million of them spends most of its time waiting for it. So
// larger inputs are sorted through buckets: a sample of keys, sorted, gives splitters that stay
// in the cache; each key finds its bucket by a binary search among them; then every bucket is
// sorted alone, small enough for its keys to stay in the cache, the buckets in parallel. Keys
// equal to a splitter get a bucket of their own, already in order, so a column of few distinct
// values makes no huge bucket.
std::optional<std::vector<int>> sortCollated(const CollationKeys& keys, bool descending,
                                             const Canceled& canceled)
{
    const size_t count = keys.size();
    const auto less = [&](int a, int b) {
        return goesBefore(keys[size_t(a)]->compare(*keys[size_t(b)]), descending, a, b);
    };
    std::vector<int> places(count);
    for (size_t i = 0; i < count; ++i)
        places[i] = int(i);
    if (count < kBucketSortFrom) {
        std::sort(places.begin(), places.end(), less);
        return places;
    }

    // Splitters, about a thousand keys apart: a sample of eight keys a bucket, sorted, of which
    // every eighth. The sample is picked by a fixed pseudo-random walk, so a periodic column is
    // not sampled in step with its period.
    const size_t splitterCount = qMin<size_t>(1024, count / 1024);
    std::vector<int> sample(splitterCount * 8);
    quint64 state = 0x9e3779b97f4a7c15ull;
    for (int& place : sample) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        place = int((state >> 33) % count);
    }
    const auto keyLess = [&](int a, int b) {
        return keys[size_t(a)]->compare(*keys[size_t(b)]) < 0;
    };
    std::sort(sample.begin(), sample.end(), keyLess);
    std::vector<int> splitters;
    for (size_t i = 7; i < sample.size(); i += 8)
        if (splitters.empty() || keyLess(splitters.back(), sample[i]))
            splitters.push_back(sample[i]);

    // Bucket 2s holds the keys between splitters s - 1 and s, bucket 2s + 1 those equal to
    // splitter s.
    std::vector<quint32> bucketOf(count);
    if (!forChunks(int(count), canceled, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const QCollatorSortKey& key = *keys[size_t(i)];
                const auto at =
                    std::lower_bound(splitters.begin(), splitters.end(), i,
                                     [&](int s, int) { return keys[size_t(s)]->compare(key) < 0; });
                const size_t s = size_t(at - splitters.begin());
                const bool equal = at != splitters.end() && keys[size_t(*at)]->compare(key) == 0;
                bucketOf[size_t(i)] = quint32(2 * s + (equal ? 1 : 0));
            }
        }))
        return std::nullopt;

    // The buckets laid out in their order (reversed when descending), each filled in stored order.
    const size_t bucketCount = 2 * splitters.size() + 1;
    std::vector<size_t> start(bucketCount + 1, 0);
    for (const quint32 bucket : bucketOf)
        ++start[descending ? bucketCount - 1 - bucket : bucket];
    size_t total = 0;
    for (size_t& at : start)
        total += std::exchange(at, total);
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < count; ++i) {
        const quint32 bucket = bucketOf[i];
        places[next[descending ? bucketCount - 1 - bucket : bucket]++] = int(i);
    }
    // Laid out reversed, a bucket keeps the parity of its number: the odd ones are in order.
    std::vector<size_t> toSort;
    for (size_t at = 0; at < bucketCount; at += 2)
        if (start[at + 1] - start[at] > 1)
            toSort.push_back(at);
    QtConcurrent::blockingMap(piecePool(), toSort, [&](size_t at) {
        if (!canceled())
            std::sort(places.begin() + qsizetype(start[at]),
                      places.begin() + qsizetype(start[at + 1]), less);
    });
    if (canceled())
        return std::nullopt;
    return places;
}

enum class Order
{
    Exact,
    Approximate,
    Temporal,
    Collated,
    Bytewise,
};

Order orderOf(db::FieldKind kind)
{
    switch (kind) {
    case db::FieldKind::Integer:
    case db::FieldKind::Decimal:
        return Order::Exact;
    case db::FieldKind::Float:
        return Order::Approximate;
    case db::FieldKind::Date:
    case db::FieldKind::DateTime:
    case db::FieldKind::Time:
        return Order::Temporal;
    case db::FieldKind::Blob:
    case db::FieldKind::VarBytes:
    case db::FieldKind::Bytes:
    case db::FieldKind::Bit:
        return Order::Bytewise;
    case db::FieldKind::PlainString:
    case db::FieldKind::FixedChar:
    case db::FieldKind::EnumSet:
    case db::FieldKind::Text:
    case db::FieldKind::Json:
    case db::FieldKind::Null:
        break;
    }
    return Order::Collated;
}

// A value's key, made once, and its row. `rank` puts values the server should not have sent
// after the others, which then compare byte by byte.
template <typename Value>
struct Keyed
{
    Value value{};
    int row = 0;
    quint8 rank = 0;
};

// The rows of `rows` whose cell in `column` is NULL, and the others, both in stored order.
struct Split
{
    RowList nulls;
    RowList values;
};

Split splitNulls(const db::ResultSet& result, int rows, int column, const SharedMask& among)
{
    Split split;
    split.values.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        if (among && !(*among)[size_t(row)])
            continue;
        (result.cell(row, column).isNull() ? split.nulls : split.values).push_back(row);
    }
    return split;
}

// Sorts `rows` by keys `makeKey` makes once per value. Values of a rank past 0 come after the
// others and compare by `oddOnes` (their rows); the others by `compare`. All reversed when
// descending; equal values keep the stored order (the row decides) either way.
template <typename Value, typename MakeKey, typename Compare, typename OddOnes>
std::optional<RowList> sortByKeys(const RowList& rows, MakeKey makeKey, Compare compare,
                                  OddOnes oddOnes, bool descending, const Canceled& canceled)
{
    std::vector<Keyed<Value>> items(rows.size());
    if (!forChunks(int(rows.size()), canceled, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                items[size_t(i)].row = rows[size_t(i)];
                makeKey(items[size_t(i)]);
            }
        }))
        return std::nullopt;
    const auto less = [&](const Keyed<Value>& a, const Keyed<Value>& b) {
        const int c = a.rank != b.rank ? (a.rank < b.rank ? -1 : 1)
                      : a.rank != 0    ? oddOnes(a.row, b.row)
                                       : compare(a, b);
        return goesBefore(c, descending, a.row, b.row);
    };
    if (!parallelSort(items, less, canceled))
        return std::nullopt;
    RowList sorted;
    sorted.reserve(items.size());
    for (const Keyed<Value>& item : items)
        sorted.push_back(item.row);
    return sorted;
}

std::optional<RowList> sortValues(const db::ResultSet& result, const RowList& values, int column,
                                  bool descending, const QLocale& locale, const Canceled& canceled)
{
    const db::FieldKind kind = result.field(column).kind;
    const auto bytesOf = [&](int row) { return result.cell(row, column).bytes(); };
    // Values of a rank past the numbers' compare byte by byte.
    const auto oddOnes = [&](int a, int b) { return compareBytes(bytesOf(a), bytesOf(b)); };
    // Numbers read as doubles, dates and times as a count: a value its type can't hold ranks
    // after the others.
    const auto sortScalars = [&](auto valueOf) {
        using Value = typename decltype(valueOf(QByteArrayView()))::value_type;
        return sortByKeys<Value>(
            values,
            [&](Keyed<Value>& item) {
                const std::optional<Value> value = valueOf(bytesOf(item.row));
                item.value = value.value_or(Value());
                item.rank = value ? 0 : 1;
            },
            [](const Keyed<Value>& a, const Keyed<Value>& b) {
                return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
            },
            oddOnes, descending, canceled);
    };
    switch (orderOf(kind)) {
    case Order::Exact:
        return sortByKeys<ExactKey>(
            values,
            [&](Keyed<ExactKey>& item) {
                item.value = exactKeyOf(bytesOf(item.row));
                // Long numbers rank with the others: they compare by their digits.
                item.rank = item.value.rank == ExactKey::NotANumber ? 1 : 0;
            },
            [&](const Keyed<ExactKey>& a, const Keyed<ExactKey>& b) {
                if (a.value.rank == ExactKey::Long || b.value.rank == ExactKey::Long)
                    return compareDigits(*digitsOf(bytesOf(a.row)), *digitsOf(bytesOf(b.row)));
                if (a.value.rank != b.value.rank)
                    return a.value.rank < b.value.rank ? -1 : 1;
                if (a.value.whole != b.value.whole)
                    return a.value.whole < b.value.whole ? -1 : 1;
                return a.value.fraction < b.value.fraction   ? -1
                       : a.value.fraction > b.value.fraction ? 1
                                                             : 0;
            },
            oddOnes, descending, canceled);
    case Order::Approximate:
        return sortScalars([](QByteArrayView bytes) { return doubleOf(bytes); });
    case Order::Temporal:
        return sortScalars([kind](QByteArrayView bytes) { return temporalOf(kind, bytes); });
    case Order::Bytewise:
        return sortByKeys<QByteArrayView>(
            values, [&](Keyed<QByteArrayView>& item) { item.value = bytesOf(item.row); },
            [](const Keyed<QByteArrayView>& a, const Keyed<QByteArrayView>& b) {
                return compareBytes(a.value, b.value);
            },
            oddOnes, descending, canceled);
    case Order::Collated: {
        // Collation keys made once per value (each thread with a collator of its own), then
        // compared as bytes: far cheaper than collating pairs again and again.
        CollationKeys keys(values.size());
        const bool done = forChunks(int(values.size()), canceled, [&](int begin, int end) {
            QCollator collator(locale);
            for (int i = begin; i < end; ++i)
                keys[size_t(i)].emplace(collator.sortKey(collatedText(bytesOf(values[size_t(i)]))));
        });
        if (!done)
            return std::nullopt;
        const std::optional<std::vector<int>> places = sortCollated(keys, descending, canceled);
        if (!places)
            return std::nullopt;
        RowList rows;
        rows.reserve(places->size());
        for (const int place : *places)
            rows.push_back(values[size_t(place)]);
        return rows;
    }
    }
    return std::nullopt;
}

// --- Filter -----------------------------------------------------------------------------------

bool isAscii(QByteArrayView bytes)
{
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    for (; left >= 8; p += 8, left -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; left > 0; ++p, --left)
        if (*p & 0x80)
            return false;
    return true;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Whether ASCII `text` holds `needle` (ASCII, lower case), ignoring case.
bool containsAscii(QByteArrayView text, QByteArrayView needle)
{
    const qsizetype last = text.size() - needle.size();
    const char first = needle[0];
    for (qsizetype i = 0; i <= last; ++i) {
        if (lowerAscii(text[i]) != first)
            continue;
        qsizetype j = 1;
        while (j < needle.size() && lowerAscii(text[i + j]) == needle[j])
            ++j;
        if (j == needle.size())
            return true;
    }
    return false;
}

} // namespace

QThreadPool* orderJobPool()
{
    static QThreadPool pool;
    return &pool;
}

SharedRows sortRows(const db::ResultSet& result, int rows, int column, Qt::SortOrder order,
                    const QLocale& locale, const SharedMask& among, const Canceled& canceled)
{
    Q_ASSERT(rows >= 0 && rows <= result.rowCount());
    Q_ASSERT(column >= 0 && column < result.columnCount());
    Split split = splitNulls(result, rows, column, among);
    if (canceled())
        return nullptr;
    const bool descending = order == Qt::DescendingOrder;
    std::optional<RowList> sorted =
        sortValues(result, split.values, column, descending, locale, canceled);
    if (!sorted)
        return nullptr;
    auto all = std::make_shared<RowList>();
    all->reserve(split.nulls.size() + sorted->size());
    if (!descending)
        all->insert(all->end(), split.nulls.begin(), split.nulls.end());
    all->insert(all->end(), sorted->begin(), sorted->end());
    if (descending)
        all->insert(all->end(), split.nulls.begin(), split.nulls.end());
    return all;
}

SharedMask matchRows(const db::ResultSet& result, int rows, const QString& needle,
                     const SharedMask& among, const Canceled& canceled)
{
    Q_ASSERT(rows >= 0 && rows <= result.rowCount());
    auto mask = std::make_shared<RowMask>(size_t(rows), quint8(0));
    if (needle.isEmpty()) {
        std::fill(mask->begin(), mask->end(), quint8(1));
        return mask;
    }
    // Folded, the needle is what ASCII text is searched for: case folding keeps ASCII ASCII, so
    // a needle that folds to anything else is in no ASCII text at all.
    const QString folded = needle.toCaseFolded();
    bool asciiNeedle = true;
    for (const QChar c : folded)
        asciiNeedle = asciiNeedle && c.unicode() < 0x80;
    const QByteArray asciiFolded = asciiNeedle ? folded.toLatin1() : QByteArray();
    std::vector<db::FieldKind> kinds;
    for (int column = 0; column < result.columnCount(); ++column)
        kinds.push_back(result.field(column).kind);

    const auto holds = [&](const db::ResultSet::Cell& cell, db::FieldKind kind) {
        const QByteArrayView bytes = cell.bytes();
        // ASCII text of a shown length is shown as it is.
        if (!db::isBinaryKind(kind) && bytes.size() <= kMaxShownChars && isAscii(bytes))
            return asciiNeedle && containsAscii(bytes, asciiFolded);
        return shownText(cell, kind).contains(needle, Qt::CaseInsensitive);
    };
    const bool done = forChunks(rows, canceled, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            if (among && !(*among)[size_t(row)])
                continue;
            for (int column = 0; column < int(kinds.size()); ++column) {
                const db::ResultSet::Cell cell = result.cell(row, column);
                if (!cell.isNull() && holds(cell, kinds[size_t(column)])) {
                    (*mask)[size_t(row)] = 1;
                    break;
                }
            }
        }
    });
    return done ? mask : nullptr;
}

SharedRows keepRows(int rows, const SharedRows& order, const SharedMask& mask)
{
    if (!mask)
        return order;
    auto kept = std::make_shared<RowList>();
    if (order) {
        for (const int row : *order)
            if ((*mask)[size_t(row)])
                kept->push_back(row);
    } else {
        for (int row = 0; row < rows; ++row)
            if ((*mask)[size_t(row)])
                kept->push_back(row);
    }
    return kept;
}

SortKey nextSort(SortKey shown, int clicked)
{
    if (clicked < 0 || shown.column != clicked)
        return {clicked < 0 ? -1 : clicked, Qt::AscendingOrder};
    if (shown.order == Qt::AscendingOrder)
        return {clicked, Qt::DescendingOrder};
    return {};
}

int compareValues(db::FieldKind kind, QByteArrayView a, QByteArrayView b, const QLocale& locale)
{
    const auto ranked = [](bool aGood, bool bGood) { return aGood == bGood ? 0 : aGood ? -1 : 1; };
    switch (orderOf(kind)) {
    case Order::Exact: {
        const std::optional<Digits> x = digitsOf(a), y = digitsOf(b);
        if (!x || !y)
            return x || y ? ranked(bool(x), bool(y)) : compareBytes(a, b);
        return compareDigits(*x, *y);
    }
    case Order::Approximate: {
        const std::optional<double> x = doubleOf(a), y = doubleOf(b);
        if (!x || !y)
            return x || y ? ranked(bool(x), bool(y)) : compareBytes(a, b);
        return *x < *y ? -1 : *x > *y ? 1 : 0;
    }
    case Order::Temporal: {
        const std::optional<qint64> ta = temporalOf(kind, a), tb = temporalOf(kind, b);
        if (!ta || !tb)
            return ta || tb ? ranked(bool(ta), bool(tb)) : compareBytes(a, b);
        return *ta < *tb ? -1 : *ta > *tb ? 1 : 0;
    }
    case Order::Bytewise:
        return compareBytes(a, b);
    case Order::Collated:
        break;
    }
    QCollator collator(locale);
    return collator.sortKey(collatedText(a)).compare(collator.sortKey(collatedText(b)));
}

} // namespace quarvel::model
