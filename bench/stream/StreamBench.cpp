// Throughput of the byte streams against plain copies of the same bytes (for numbers) and against a
// bare UTF-8 round trip (for strings). Buffers and vectors are reused across iterations, as a writer
// that serialises again and again would; the Fresh variants pay for a new array and vector each time.

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using Wirepack::ReadStream;
using Wirepack::WriteStream;

namespace {

constexpr int intCount = 1'000'000;
constexpr int stringCount = 100'000;

const std::vector<qint32>& ints()
{
    static const std::vector<qint32> values = [] {
        std::vector<qint32> v(intCount);
        for (int i = 0; i < intCount; ++i)
            v[size_t(i)] = qint32(qint64(i) * 7919 % 4'000'000) - 2'000'000;
        return v;
    }();
    return values;
}

const std::vector<QString>& shortStrings()
{
    static const std::vector<QString> values = [] {
        std::vector<QString> v;
        v.reserve(stringCount);
        for (int i = 0; i < stringCount; ++i)
            v.push_back(QStringLiteral("note-%1").arg(i));
        return v;
    }();
    return values;
}

// Element functions as lambdas, the way a format passes them.
constexpr auto writeInt = [](qint32 value, WriteStream& stream) { stream.write<qint32>(value); };
constexpr auto readInt = [](qint32& value, ReadStream& stream) {
    bool ok = false;
    value = stream.read<qint32>(&ok);
    return ok;
};

void writeString(const QString& text, WriteStream& stream)
{
    stream.writeString(text);
}

bool readString(QString& text, ReadStream& stream)
{
    return stream.readString(text, 1000);
}

// The reference: one copy of the payload.
void copyBytes(benchmark::State& state, size_t bytes)
{
    std::vector<char> source(bytes, 1), target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_MemcpyInt32Payload(benchmark::State& state)
{
    copyBytes(state, sizeof(qint32) * intCount);
}

void BM_Int32VectorRoundTrip(benchmark::State& state)
{
    QByteArray buffer;
    std::vector<qint32> back;
    for (auto _ : state) {
        WriteStream writer(buffer);
        writer.writeVector(ints());
        ReadStream reader(buffer, writer.pos());
        if (!reader.readVector(back))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(qint32)) * intCount);
}

void BM_Int32VectorRoundTripFresh(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray buffer;
        WriteStream writer(buffer);
        writer.writeVector(ints());
        std::vector<qint32> back;
        ReadStream reader(buffer, writer.pos());
        if (!reader.readVector(back))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(qint32)) * intCount);
}

// Item by item through element functions, the way record vectors go.
void BM_Int32VectorRoundTripPerElement(benchmark::State& state)
{
    QByteArray buffer;
    std::vector<qint32> back;
    for (auto _ : state) {
        WriteStream writer(buffer);
        writer.writeVector(ints(), writeInt);
        ReadStream reader(buffer, writer.pos());
        if (!reader.readVector(back, readInt))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(qint32)) * intCount);
}

void BM_Int32VectorWritePerElement(benchmark::State& state)
{
    QByteArray buffer;
    for (auto _ : state) {
        WriteStream writer(buffer);
        writer.writeVector(ints(), writeInt);
        benchmark::DoNotOptimize(buffer.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(qint32)) * intCount);
}

void BM_Int32VectorReadPerElement(benchmark::State& state)
{
    QByteArray buffer;
    WriteStream writer(buffer);
    writer.writeVector(ints());
    std::vector<qint32> back;
    for (auto _ : state) {
        ReadStream reader(buffer, writer.pos());
        if (!reader.readVector(back, readInt))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(qint32)) * intCount);
}

int stringStreamBytes()
{
    QByteArray buffer;
    WriteStream writer(buffer);
    writer.writeVector(shortStrings(), writeString);
    return writer.pos();
}

// The floor of a string round trip: the same strings turned into UTF-8 and back, one allocation
// each way per string, with nothing of the stream around it. A memcpy of the payload does not do
// the conversion every string needs and says nothing about the stream's cost.
void BM_Utf8ConversionFloor(benchmark::State& state)
{
    const std::vector<QString>& strings = shortStrings();
    std::vector<QByteArray> utf8(strings.size());
    std::vector<QString> back(strings.size());
    for (auto _ : state) {
        for (size_t i = 0; i < strings.size(); ++i)
            utf8[i] = strings[i].toUtf8();
        for (size_t i = 0; i < strings.size(); ++i)
            back[i] = QString::fromUtf8(utf8[i]);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stringStreamBytes());
    state.counters["strings/s"]
        = benchmark::Counter(double(state.iterations()) * stringCount, benchmark::Counter::kIsRate);
}

void BM_ShortStringsRoundTrip(benchmark::State& state)
{
    QByteArray buffer;
    std::vector<QString> back;
    int bytes = 0;
    for (auto _ : state) {
        WriteStream writer(buffer);
        writer.writeVector(shortStrings(), writeString);
        bytes = writer.pos();
        ReadStream reader(buffer, bytes);
        if (!reader.readVector(back, readString))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["strings/s"]
        = benchmark::Counter(double(state.iterations()) * stringCount, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_MemcpyInt32Payload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Int32VectorRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Int32VectorRoundTripFresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Int32VectorRoundTripPerElement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Int32VectorWritePerElement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Int32VectorReadPerElement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf8ConversionFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortStringsRoundTrip)->Unit(benchmark::kMicrosecond);
