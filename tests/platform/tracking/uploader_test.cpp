#include "tracking/uploader.h"

#include "tracking/eventstore.h"
#include "tracking/otlplogs.h"

#include "eventwait.h"
#include "loopbackhttpserver.h"
#include "tablerow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <deque>
#include <set>

using namespace Vantel::Tracking;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using TestSupport::LoopbackHttpServer;

namespace {

// Retry waits in tests pass when the test says so.
class ManualClock : public UploadClock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::nanoseconds(m_now.load())); }
    void waitUntil(std::condition_variable &wake,
                   std::unique_lock<std::mutex> &lock,
                   TimePoint deadline) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_wake = &wake;
            m_waiterMutex = lock.mutex();
            if (now() >= deadline)
                return;
        }
        wake.wait(lock);
    }
    void advance(std::chrono::nanoseconds step)
    {
        std::condition_variable *wake = nullptr;
        std::mutex *waiter = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_now += step.count();
            wake = m_wake;
            waiter = m_waiterMutex;
        }
        if (waiter) {
            std::lock_guard<std::mutex> guard(*waiter);
            wake->notify_all();
        }
    }

private:
    std::atomic<qint64> m_now { 1'000'000'000 };
    std::mutex m_mutex;
    std::condition_variable *m_wake = nullptr;
    std::mutex *m_waiterMutex = nullptr;
};

QByteArray gunzip(const QByteArray &data)
{
    z_stream stream {};
    inflateInit2(&stream, 15 + 32);
    QByteArray out;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, static_cast<int>(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// An OTLP/HTTP receiver on loopback: answers the scripted replies in turn, then 200 with an
// empty response, and keeps every request's records.
class Receiver {
public:
    explicit Receiver(quint16 port = 0,
                      LoopbackHttpServer::Scheme scheme = LoopbackHttpServer::Scheme::Http)
        : m_server(scheme, port)
    {
        m_server.setHandler([this](const LoopbackHttpServer::Request &request) {
            std::lock_guard<std::mutex> lock(m_mutex);
            Request seen;
            seen.path = request.path;
            seen.contentType = request.headers.value("content-type");
            seen.gzipped = request.headers.value("content-encoding") == "gzip";
            seen.document
                = QJsonDocument::fromJson(seen.gzipped ? gunzip(request.body) : request.body)
                      .object();
            LoopbackHttpServer::Reply reply;
            reply.body = "{}";
            if (!m_script.empty()) {
                reply = m_script.front();
                m_script.pop_front();
            }
            seen.status = reply.stall ? 0 : reply.status;
            m_requests.push_back(seen);
            return reply;
        });
    }

    struct Request {
        QByteArray path;
        QByteArray contentType;
        bool gzipped = false;
        QJsonObject document;
        int status = 0; // 0: left unanswered
    };

    QString url() const { return m_server.url(QString()).toString(); }
    quint16 port() const { return m_server.port(); }
    void script(std::initializer_list<LoopbackHttpServer::Reply> replies)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script.insert(m_script.end(), replies);
    }
    std::vector<Request> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // The log records of every request, answered or not, in arrival order.
    static QJsonArray recordsOf(const Request &request)
    {
        return request.document["resourceLogs"][0]["scopeLogs"][0]["logRecords"].toArray();
    }
    std::vector<QJsonObject> records(bool acceptedOnly = true) const
    {
        std::vector<QJsonObject> all;
        for (const Request &request : requests()) {
            if (acceptedOnly && request.status != 200)
                continue;
            for (const QJsonValue &record : recordsOf(request))
                all.push_back(record.toObject());
        }
        return all;
    }

private:
    LoopbackHttpServer m_server;
    mutable std::mutex m_mutex;
    std::deque<LoopbackHttpServer::Reply> m_script;
    std::vector<Request> m_requests;
};

QString attribute(const QJsonObject &holder, const QString &key)
{
    for (const QJsonValue &a : holder[QStringLiteral("attributes")].toArray()) {
        if (a[QStringLiteral("key")].toString() == key)
            return a[QStringLiteral("value")][QStringLiteral("stringValue")].toString();
    }
    return QStringLiteral("<missing>");
}

class UploaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        store = std::make_shared<EventStore>(m_dir.filePath(QStringLiteral("events.sqlite")));
    }

    void storeEvents(int count)
    {
        for (int i = 0; i < count; ++i) {
            TrackedEvent event;
            event.name = "EVENT_" + std::to_string(m_next);
            event.params = { { "N", std::to_string(m_next) }, { "TEXT", "a \"quoted\" ünï" } };
            event.timeMs = baseTimeMs + m_next;
            event.session = "session-1";
            store->consume(event);
            ++m_next;
        }
        store->flush();
    }

    // `timeout`: how soon a stalled receiver is given up (on the real clock: it is Qt's).
    std::unique_ptr<Uploader> makeUploader(int batch = 1000,
                                           std::chrono::milliseconds timeout = 30s)
    {
        UploaderOptions options;
        options.resource = { "editor", "0.1", "", "linux" };
        options.maxBatchEvents = batch;
        options.requestTimeout = timeout;
        options.clock = clock;
        return std::make_unique<Uploader>(store, options);
    }

    // Waits until the first attempt has failed and the uploader waits to try again; a flush would
    // try again at once.
    static bool retrying(Uploader &uploader, UploadStatus &status)
    {
        return TestSupport::waitUntil([&] {
            status = uploader.status();
            return status.retryIn.has_value();
        });
    }

    // Waits until the uploader has nothing pending (or says it has failed).
    static UploadStatus drained(Uploader &uploader)
    {
        UploadStatus status;
        TestSupport::waitUntil([&] {
            status = uploader.status();
            return status.pending == 0 || status.result == "failed";
        });
        return status;
    }

    QTemporaryDir m_dir;
    // Recent, or the store's age limit would take the events.
    const qint64 baseTimeMs = QDateTime::currentMSecsSinceEpoch() - 60'000;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<EventStore> store;
    int m_next = 1;
};

TEST_F(UploaderTest, sends_nothing_until_a_collector_is_named)
{
    Receiver receiver;
    storeEvents(3);
    auto uploader = makeUploader();
    const UploadStatus status = uploader->flush(5s);
    EXPECT_EQ(status.collector, "");
    EXPECT_EQ(status.pending, 3);
    EXPECT_TRUE(receiver.requests().empty());
}

TEST_F(UploaderTest, every_event_arrives_once_in_order_as_otlp_logs)
{
    Receiver receiver;
    storeEvents(2500);
    auto uploader = makeUploader();
    uploader->setCollector(receiver.url() + QStringLiteral("/otel/"));
    const UploadStatus status = uploader->flush(60s);
    EXPECT_EQ(status.pending, 0);
    EXPECT_EQ(status.sent, 2500);
    EXPECT_EQ(status.result, "ok");

    const auto requests = receiver.requests();
    ASSERT_EQ(requests.size(), 3u); // batches of 1000
    const QJsonObject resource = requests[0].document["resourceLogs"][0]["resource"].toObject();
    EXPECT_EQ(attribute(resource, QStringLiteral("service.name")), "editor");
    EXPECT_EQ(attribute(resource, QStringLiteral("os.type")), "linux");
    EXPECT_EQ(attribute(resource, QStringLiteral("service.instance.id")).size(), 36);
    for (const auto &request : requests) {
        EXPECT_EQ(request.path, "/otel/v1/logs");
        EXPECT_EQ(request.contentType, "application/json");
        EXPECT_TRUE(request.gzipped);
    }

    const auto records = receiver.records();
    ASSERT_EQ(records.size(), 2500u);
    std::set<QString> uids;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const QJsonObject &r = records[i];
        const qint64 n = static_cast<qint64>(i) + 1;
        ASSERT_EQ(r["body"]["stringValue"].toString(), QStringLiteral("EVENT_%1").arg(n));
        EXPECT_EQ(r["timeUnixNano"].toString(), QString::number((baseTimeMs + n) * 1'000'000));
        EXPECT_TRUE(r["observedTimeUnixNano"].isString());
        EXPECT_EQ(r["severityNumber"].toInt(), 9);
        EXPECT_EQ(attribute(r, QStringLiteral("N")), QString::number(n));
        EXPECT_EQ(attribute(r, QStringLiteral("TEXT")), QStringLiteral("a \"quoted\" ünï"));
        EXPECT_EQ(attribute(r, QStringLiteral("session.id")), "session-1");
        uids.insert(attribute(r, QStringLiteral("log.record.uid")));
    }
    EXPECT_EQ(uids.size(), 2500u);
    EXPECT_EQ(uids.begin()->size(), 26);
}

TEST_F(UploaderTest, an_https_collector_is_reached_over_tls)
{
    LoopbackHttpServer::trustTestCertificate();
    Receiver receiver(0, LoopbackHttpServer::Scheme::Tls);
    storeEvents(3);
    auto uploader = makeUploader();
    uploader->setCollector(receiver.url());
    const UploadStatus status = uploader->flush(60s);
    EXPECT_EQ(status.pending, 0) << status.error;
    EXPECT_EQ(receiver.records().size(), 3u);
}

TEST_F(UploaderTest, a_small_batch_goes_without_gzip)
{
    Receiver receiver;
    storeEvents(2);
    auto uploader = makeUploader();
    uploader->setCollector(receiver.url());
    const UploadStatus status = uploader->flush(60s);
    EXPECT_EQ(status.pending, 0) << status.error;
    ASSERT_EQ(receiver.requests().size(), 1u);
    EXPECT_FALSE(receiver.requests()[0].gzipped);
    EXPECT_EQ(receiver.requests()[0].path, "/v1/logs");
}

// How the uploader takes each kind of answer to the first of three batches of 10.
struct AnswerRow : TestSupport::TableRow {
    LoopbackHttpServer::Reply first;
    qint64 sent;
    qint64 rejected;
    // The wait before the batch goes again; 0: it does not wait (sent, dropped or split).
    std::chrono::milliseconds retryLow;
    std::chrono::milliseconds retryHigh;
    std::size_t requests;
};

class UploaderAnswers
    : public UploaderTest
    , public ::testing::WithParamInterface<AnswerRow> { };

TEST_P(UploaderAnswers, settle_as_otlp_says)
{
    const AnswerRow &row = GetParam();
    Receiver receiver;
    receiver.script({ row.first });
    storeEvents(30);
    auto uploader = makeUploader(10);
    uploader->setCollector(receiver.url());
    UploadStatus status;
    if (row.retryHigh > 0ms) {
        ASSERT_TRUE(retrying(*uploader, status));
        ASSERT_EQ(status.result, "retrying") << status.error;
        EXPECT_GE(*status.retryIn, row.retryLow);
        EXPECT_LE(*status.retryIn, row.retryHigh);
        EXPECT_EQ(receiver.requests().size(), 1u);
        // New events do not cut a retry wait short; the clock does.
        uploader->wake();
        clock->advance(*status.retryIn);
        status = drained(*uploader);
    } else {
        status = uploader->flush(60s);
    }
    EXPECT_EQ(status.pending, 0);
    EXPECT_EQ(status.sent, row.sent);
    EXPECT_EQ(status.rejected, row.rejected);
    EXPECT_EQ(status.result, "ok");
    EXPECT_EQ(receiver.requests().size(), row.requests);
}

LoopbackHttpServer::Reply
reply(int status, QByteArray body = {}, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    return { status, std::move(headers), std::move(body), false };
}

INSTANTIATE_TEST_SUITE_P(
    Collector,
    UploaderAnswers,
    ::testing::Values(
        AnswerRow { { "ok" }, reply(200, "{}"), 30, 0, 0ms, 0ms, 3 },
        AnswerRow { { "too_many_requests_honours_retry_after" },
                    reply(429, "{}", { { "Retry-After", "30" } }),
                    30,
                    0,
                    30s,
                    30s,
                    4 },
        AnswerRow { { "unavailable_honours_retry_after" },
                    reply(503, "{}", { { "Retry-After", "7" } }),
                    30,
                    0,
                    7s,
                    7s,
                    4 },
        AnswerRow { { "retry_after_is_capped" },
                    reply(503, "{}", { { "Retry-After", "999999" } }),
                    30,
                    0,
                    1h,
                    1h,
                    4 },
        AnswerRow { { "bad_gateway_backs_off" }, reply(502), 30, 0, 500ms, 1000ms, 4 },
        AnswerRow { { "gateway_timeout_backs_off" }, reply(504), 30, 0, 500ms, 1000ms, 4 },
        AnswerRow { { "bad_request_drops_the_batch" },
                    reply(400, R"({"message":"no good"})"),
                    20,
                    10,
                    0ms,
                    0ms,
                    3 },
        AnswerRow { { "too_large_splits_the_batch" }, reply(413), 30, 0, 0ms, 0ms, 7 },
        AnswerRow {
            { "partial_success_counts_the_rejected" },
            reply(200, R"({"partialSuccess":{"rejectedLogRecords":"3","errorMessage":"x"}})"),
            27,
            3,
            0ms,
            0ms,
            3 }),
    TestSupport::tableRowName);

TEST_F(UploaderTest, a_status_not_to_retry_stops_the_run_and_keeps_the_events)
{
    Receiver receiver;
    receiver.script({ reply(404, R"({"message":"no such route"})") });
    storeEvents(5);
    auto uploader = makeUploader();
    uploader->setCollector(receiver.url());
    UploadStatus status = uploader->flush(60s);
    EXPECT_EQ(status.result, "failed");
    EXPECT_THAT(status.error, HasSubstr("no such route"));
    EXPECT_EQ(status.pending, 5);
    // Asked again, it tries again.
    EXPECT_EQ(uploader->flush(60s).pending, 0);
    EXPECT_EQ(receiver.records().size(), 5u);
}

TEST_F(UploaderTest, a_redirect_is_not_followed)
{
    Receiver receiver;
    receiver.script({ reply(307, {}, { { "Location", "http://127.0.0.1:1/v1/logs" } }) });
    storeEvents(1);
    auto uploader = makeUploader();
    uploader->setCollector(receiver.url());
    const UploadStatus status = uploader->flush(60s);
    EXPECT_EQ(status.result, "failed");
    EXPECT_THAT(status.error, HasSubstr("127.0.0.1:1"));
    EXPECT_EQ(receiver.requests().size(), 1u);
}

TEST_F(UploaderTest, a_stalled_receiver_is_given_up_and_tried_again)
{
    Receiver receiver;
    LoopbackHttpServer::Reply stall;
    stall.stall = true;
    receiver.script({ stall });
    storeEvents(4);
    auto uploader = makeUploader(1000, 300ms);
    uploader->setCollector(receiver.url());
    UploadStatus status;
    ASSERT_TRUE(retrying(*uploader, status));
    clock->advance(*status.retryIn);
    status = drained(*uploader);
    EXPECT_EQ(status.sent, 4);
    EXPECT_EQ(receiver.records().size(), 4u);
}

TEST_F(UploaderTest, a_collector_down_for_a_run_gets_everything_once_in_the_next)
{
    quint16 port = 0;
    {
        Receiver first;
        port = first.port();
    }
    storeEvents(25);
    QString url;
    {
        auto run = makeUploader(10);
        url = QStringLiteral("http://127.0.0.1:%1").arg(port);
        run->setCollector(url);
        const UploadStatus status = run->flush(60s);
        EXPECT_EQ(status.result, "retrying");
        EXPECT_EQ(status.pending, 25);
        run->finish(1s); // returns at once: the collector is failing
    }
    Receiver receiver(port);
    auto next = makeUploader(10);
    EXPECT_EQ(next->status().collector, url.toStdString());
    const UploadStatus status = next->flush(60s);
    EXPECT_EQ(status.pending, 0);
    const auto records = receiver.records();
    ASSERT_EQ(records.size(), 25u);
    EXPECT_EQ(records.front()["body"]["stringValue"].toString(), "EVENT_1");
    EXPECT_EQ(records.back()["body"]["stringValue"].toString(), "EVENT_25");
}

TEST_F(UploaderTest, statistics_off_mid_upload_lets_nothing_more_leave)
{
    Receiver receiver;
    LoopbackHttpServer::Reply stall;
    stall.stall = true;
    receiver.script({ stall });
    storeEvents(30);
    auto uploader = makeUploader(10);
    uploader->setCollector(receiver.url());
    uploader->wake();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return receiver.requests().size() == 1; }));
    uploader->pause();
    store->setEnabled(false);
    uploader->resume();
    const UploadStatus status = uploader->flush(60s);
    EXPECT_EQ(status.result, "off");
    EXPECT_EQ(status.pending, 0);
    EXPECT_EQ(status.sent, 0);
    EXPECT_EQ(receiver.requests().size(), 1u);
}

TEST_F(UploaderTest, a_kill_mid_upload_loses_nothing_and_repeats_one_batch_at_most)
{
    Receiver receiver;
    LoopbackHttpServer::Reply stall;
    stall.stall = true;
    receiver.script({ reply(200, "{}"), reply(200, "{}"), stall });
    storeEvents(450);
    QProcess child;
    child.start(QStringLiteral(TRACKING_CHILD),
                { QStringLiteral("upload"), store->path(), receiver.url() });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return receiver.requests().size() == 3; }));
    child.kill(); // SIGKILL while the third batch is in flight
    ASSERT_TRUE(child.waitForFinished());

    auto uploader = makeUploader(100);
    EXPECT_EQ(uploader->status().sent, 200);
    EXPECT_EQ(uploader->flush(60s).pending, 0);
    std::map<QString, int> seen;
    for (const QJsonObject &r : receiver.records(false))
        ++seen[attribute(r, QStringLiteral("log.record.uid"))];
    EXPECT_EQ(seen.size(), 450u);
    int repeated = 0;
    for (const auto &entry : seen)
        repeated += entry.second - 1;
    EXPECT_LE(repeated, 100);
    EXPECT_GT(repeated, 0); // the batch in flight went again
}

TEST(CollectorUrl, refuses_what_is_no_collector_and_hides_credentials)
{
    for (const char *bad : { "ftp://host/", "http://", "collector:4318", "http://h/#x", "" })
        EXPECT_THROW(collectorUrl(QString::fromLatin1(bad)), std::invalid_argument) << bad;
    EXPECT_EQ(shownUrl(collectorUrl(QStringLiteral("https://me:secret@host:4318/p?token=abc"))),
              "https://host:4318/p?...");
}

// The pure pieces of the wire format.
struct RetryAfterRow : TestSupport::TableRow {
    const char *value;
    std::optional<std::chrono::seconds> wait;
};

class RetryAfter : public ::testing::TestWithParam<RetryAfterRow> { };

TEST_P(RetryAfter, reads_seconds_and_dates)
{
    const QDateTime now = QDateTime(QDate(2026, 11, 2), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(Otlp::parseRetryAfter(GetParam().value, now), GetParam().wait);
}

INSTANTIATE_TEST_SUITE_P(
    Otlp,
    RetryAfter,
    ::testing::Values(RetryAfterRow { { "seconds" }, "120", 120s },
                      RetryAfterRow { { "padded" }, " 5 ", 5s },
                      RetryAfterRow { { "date" }, "Mon, 02 Nov 2026 10:01:30 GMT", 90s },
                      RetryAfterRow { { "past_date" }, "Mon, 02 Nov 2026 09:00:00 GMT", 0s },
                      RetryAfterRow { { "negative" }, "-3", std::nullopt },
                      RetryAfterRow { { "words" }, "soon", std::nullopt },
                      RetryAfterRow { { "empty" }, "", std::nullopt }),
    TestSupport::tableRowName);

TEST(OtlpBackoff, doubles_with_jitter_up_to_the_cap)
{
    EXPECT_EQ(Otlp::backoffDelay(1, 0.0), 500ms);
    EXPECT_EQ(Otlp::backoffDelay(1, 1.0), 1000ms);
    EXPECT_EQ(Otlp::backoffDelay(3, 1.0), 4000ms);
    EXPECT_EQ(Otlp::backoffDelay(40, 1.0), Otlp::MaxBackoff);
}

TEST(OtlpRecordUid, is_stable_per_event_and_differs_between_events_and_stores)
{
    const Otlp::UidSalt salt { 1, 2 };
    const std::string uid = Otlp::recordUid(salt, 7, 1'700'000'000'000);
    EXPECT_EQ(uid.size(), 26u);
    EXPECT_EQ(uid.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos);
    EXPECT_EQ(uid, Otlp::recordUid(salt, 7, 1'700'000'000'000));
    EXPECT_NE(uid, Otlp::recordUid(salt, 8, 1'700'000'000'000));
    EXPECT_NE(uid, Otlp::recordUid({ 1, 3 }, 7, 1'700'000'000'000));
    // The time leads, so ids sort by time as ULIDs do.
    EXPECT_LT(uid, Otlp::recordUid(salt, 1, 1'700'000'000'001));
}

struct ParamsRow : TestSupport::TableRow {
    const char *stored;
    bool read;
    const char *attributes;
};

class ParamsAsAttributes : public ::testing::TestWithParam<ParamsRow> { };

TEST_P(ParamsAsAttributes, one_attribute_per_string_member)
{
    std::string out = "[";
    EXPECT_EQ(Otlp::appendParamsAsAttributes(out, GetParam().stored, true), GetParam().read);
    EXPECT_EQ(out, std::string("[") + GetParam().attributes);
}

INSTANTIATE_TEST_SUITE_P(
    Otlp,
    ParamsAsAttributes,
    ::testing::Values(
        ParamsRow {
            { "object" },
            R"({"A":"1","B":"x\"y"})",
            true,
            R"({"key":"A","value":{"stringValue":"1"}},{"key":"B","value":{"stringValue":"x\"y"}})" },
        ParamsRow { { "empty" }, "{}", true, "" },
        ParamsRow { { "number_skipped" },
                    R"({"A":1,"B":"2"})",
                    true,
                    R"({"key":"B","value":{"stringValue":"2"}})" },
        ParamsRow { { "array" }, R"(["A"])", false, "" },
        ParamsRow { { "cut_short" }, R"({"A":"1","B":)", false, "" },
        ParamsRow { { "trailing" }, R"({"A":"1"} x)", false, "" },
        ParamsRow { { "not_json" }, "A=1", false, "" }),
    TestSupport::tableRowName);

TEST(OtlpResponse, partial_success_is_read_as_string_or_number)
{
    EXPECT_EQ(Otlp::parseExportResponse(R"({"partialSuccess":{"rejectedLogRecords":"12"}})")
                  .rejectedLogRecords,
              12);
    EXPECT_EQ(Otlp::parseExportResponse(R"({"partialSuccess":{"rejectedLogRecords":4}})")
                  .rejectedLogRecords,
              4);
    EXPECT_EQ(Otlp::parseExportResponse("not json").rejectedLogRecords, 0);
    EXPECT_EQ(Otlp::failureMessage(R"({"code":3,"message":"bad\u0007 data"})"), "bad? data");
}

} // namespace
