/*
 * Tests the issue-report path: the list model of attached media, and the upload service that posts
 * a support request and then sends each attachment. Uploads go to a simulated support service on a
 * local server, which sends logs, ring logs and user files as separate multipart parts. Checks
 * read what the simulated service recorded: request JSON, tags, attachment names and bodies. Other
 * tests cover how failures set state and reason, resuming at the failing attachment, and logging
 * answers by shape only. init builds a fresh uploader per test, aimed at the local server, with an
 * account store that supplies a fixed device identifier. A counting device and a proxy device
 * check the streaming and lifetime rules.
 */
#include "models/ringlogrecord.h"
#include "services/localwebservices.h"
#include "services/multipartform.h"
#include "services/supportservice.h"
#include "testaccountstore.h"
#include "webservice/asyncreply.h"
#include "webservice/dashboardpropertyproviderinterface.h"
#include "webservice/reportissuemodel.h"
#include "webservice/reportissuewebservice.h"
#include "webtestsupport.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

using namespace vaxon::sim;

namespace {

// Fixed device identifier that appears in the request title and in the software tag.
const QString deviceId = QStringLiteral("7d1e9c40-2b3a-4f5e-9d8c-1a2b3c4d5e6f");

std::shared_ptr<DashboardPropertyProviderInterface> accountStore()
{
    // The account store's own URL is not the local server; init sets the upload target separately
    // with setBaseUrl.
    return std::make_shared<TestAccountStore>(QStringLiteral("http://127.0.0.1:1"), deviceId);
}

std::shared_ptr<ReportIssueMediaItem> item(bool user, const QString &url)
{
    // Media item with the given user flag and URL; the other fields are fixed.
    return ReportIssueMediaItem::make(user, "name", "description", QUrl(url), 10);
}

// Ring log built from strings stored as UTF-8; created comes from epoch seconds in UTC, so a
// larger seconds value marks the newer log.
RingLogRecord ringLog(const QString &serial, const QString &firmware, const QByteArray &raw, const QByteArray &text,
                      qint64 seconds)
{
    RingLogRecord record;
    record.created = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    record.setRingSerial(serial.toUtf8());
    record.setFirmwareRevision(firmware.toUtf8());
    record.setLogContents(raw);
    record.setTranslatedLog(text);
    return record;
}

std::unique_ptr<QIODevice> openBuffer(const QByteArray &bytes)
{
    // Returned already open for reading, like the file device handed to addFile in the upload
    // test.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// A file-like device that remembers the largest single read asked of it.
class CountingDevice : public QIODevice
{
public:
    // Shared with the test so the counts stay readable after the uploader has taken and destroyed
    // the device.
    struct Reads
    {
        qint64 largest = 0;
        qint64 total = 0;
    };
    CountingDevice(qint64 size, std::shared_ptr<Reads> reads)
        : m_size(size)
        , m_reads(std::move(reads))
    {
        // Opened at construction, so it can be handed over ready to read.
        open(QIODevice::ReadOnly);
    }
    // Reports a size without holding any data, so an 8 MiB file costs no memory here.
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Bytes left from the current position, capped by the request; for example, size 10 at
        // position 8 with maxSize 4 gives 2.
        const qint64 n = std::min(maxSize, m_size - pos());
        if (n <= 0)
            return n == 0 ? 0 : -1;
        m_reads->largest = std::max(m_reads->largest, n);
        m_reads->total += n;
        // Filled with one fixed byte, since only sizes are checked.
        std::memset(data, 'z', size_t(n));
        return n;
    }
    // Writes always fail on this read-only device.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_size;
    std::shared_ptr<Reads> m_reads;
};

} // namespace

class TestReportIssue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start() != 0);
        m_support = std::make_unique<SupportService>(m_server);
    }
    void init()
    {
        m_server.clearFaults();
        m_upload = std::make_unique<ReportIssueWebService>(accountStore(),
                                                           createNetworkAccessManager());
        m_upload->setBaseUrl(m_server.baseUrl());
    }

    // ------------------------------------------------------------ model

    void modelKeepsUserMediaFlagAndRemovesOnlyUserFiles()
    {
        ReportIssueModel model;
        QSignalSpy flag(&model, &ReportIssueModel::userMediaAddedChanged);
        model.appendItem(item(true, "file:///tmp/a.png"));
        QVERIFY(model.userMediaAdded());
        model.appendItem(item(false, "file:///tmp/a.png")); // an application item: the flag follows the last append
        QVERIFY(!model.userMediaAdded());
        model.appendItem(item(true, "file:///tmp/a.png"));
        QCOMPARE(model.rowCount(), 3);
        // The flag changed on each of the three appends: true, then false, then true.
        QCOMPARE(flag.size(), 3);

        model.removeItemByUrl(QUrl("file:///tmp/a.png")); // only the first user file goes
        QCOMPARE(model.rowCount(), 2);
        // After the removal, row 0 is the application item and row 1 the remaining user item.
        auto *first = model.data(model.index(0), ReportIssueModel::ModelDataRole).value<ReportIssueMediaItem *>();
        auto *second = model.data(model.index(1), ReportIssueModel::ModelDataRole).value<ReportIssueMediaItem *>();
        QVERIFY(!first->isUser());
        QVERIFY(second->isUser());
        // A user item remains, so the flag is recomputed as true.
        QVERIFY(model.userMediaAdded());
        // Only ModelDataRole answers; other roles and out-of-range rows give an invalid QVariant.
        QVERIFY(!model.data(model.index(0), ReportIssueModel::ModelDataRole - 1).isValid());
        QVERIFY(!model.data(model.index(5), ReportIssueModel::ModelDataRole).isValid());
        // ModelDataRole is 258 and is exposed to QML under the name modelData.
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{258, "modelData"}}));

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // A URL that matches nothing removes nothing and emits no rowsRemoved.
        model.removeItemByUrl(QUrl("file:///tmp/none.png"));
        QCOMPARE(removed.size(), 0);
        model.removeItemByUrl(QUrl("file:///tmp/a.png"));
        QCOMPARE(model.rowCount(), 1);
        // Only the application item is left, so the flag drops.
        QVERIFY(!model.userMediaAdded());

        // setItems replaces the whole list and recomputes the flag from the new items.
        model.setItems({item(false, "x:"), item(true, "file:///tmp/b.txt")});
        QVERIFY(model.userMediaAdded());
        // displayName is the file name of a local file URL and is empty for a non-file URL such as
        // x:.
        QCOMPARE(model.data(model.index(1), 258).value<ReportIssueMediaItem *>()->displayName(), QString("b.txt"));
        QCOMPARE(model.data(model.index(0), 258).value<ReportIssueMediaItem *>()->displayName(), QString());
        model.clearItems();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.userMediaAdded());
    }

    // ------------------------------------------------------------ upload

    void requestAndAttachmentsArriveAsSent()
    {
        // A real temporary file provides the user attachment; its base name is the expected
        // attachment name.
        QTemporaryFile file(QDir::tempPath() + "/photo-XXXXXX.png");
        QVERIFY(file.open());
        file.write("PNGDATA");
        file.flush();
        auto device = std::make_unique<QFile>(file.fileName());
        QVERIFY(device->open(QIODevice::ReadOnly));

        m_upload->setDescription("It blinks red");
        m_upload->setEmail("user@example.com");
        // The email tag is overridden by setEmail, and the title tag feeds the request title.
        m_upload->setTags({{"title", "Support request"}, {"email", "old@example.com"}, {"area", "pairing"}});
        m_upload->addLogs("app log one");
        m_upload->addRingLog(ringLog("A1B2C3D4E5F6", "6.2.1", "RAW1", "translated one", 100));
        // The older log (50 s) has an asterisk in its serial; the newer one (100 s) supplies the
        // mac and firmware tags.
        m_upload->addRingLog(ringLog("A1B2*3D4E5F6", "6.2.0", "RAW0", "", 50));
        m_upload->addFile(file.fileName(), std::move(device));
        QSignalSpy finished(m_upload.get(), &ReportIssueWebService::uploadFinished);
        const int before = m_support->requests().size();
        m_upload->upload();
        // upload() enters the uploading state before returning.
        QVERIFY(m_upload->isUploading());
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(m_upload->uploadProgress(), 1.0f);
        QVERIFY(!m_upload->isUploading());

        QCOMPARE(m_support->requests().size(), before + 1);
        const auto request = m_support->requests().last();
        // issueId holds the key that the service assigned to the request.
        QCOMPARE(m_upload->issueId(), request.key); // kept for display
        QCOMPARE(request.json.value("description").toString(), QString("It blinks red"));
        // The title joins the title tag, ': Problem in software ', the device identifier and a
        // closing ' :'('.
        QCOMPARE(request.json.value("title").toString(),
                 "Support request: Problem in software " + deviceId + " :'(");
        const QJsonObject tags = request.json.value("tags").toObject();
        QCOMPARE(tags.value("email").toString(), QString("user@example.com"));
        QCOMPARE(tags.value("title").toString(), QString("Support request"));
        QCOMPARE(tags.value("area").toString(), QString("pairing"));
        QCOMPARE(tags.value("mac").toString(), QString("A1B2C3D4E5F6")); // the newest ring log's serial
        QCOMPARE(tags.value("firmwareVersion").toString(), QString("6.2.1"));
        QCOMPARE(tags.value("software").toString(), deviceId);
        QVERIFY(!tags.contains("user"));

        QStringList names;
        // Every attachment is a part named file with a generic binary content type.
        for (const FormPart &part : request.attachments) {
            names << QString::fromUtf8(*part.fileName);
            QCOMPARE(part.name, QByteArray("file"));
            QCOMPARE(part.contentType, QByteArray("application/octet-stream"));
        }
        // Order: app logs, then each ring log's raw part and its translated part when text exists,
        // then user files; ring-log names embed serial, firmware and a 1-based index, and an
        // asterisk in a serial becomes x.
        QCOMPARE(names, (QStringList{"logs_1.txt", "raw_logs_A1B2C3D4E5F6_6.2.1_1.dat",
                                     "translated_logs_A1B2C3D4E5F6_6.2.1_1.txt", "raw_logs_A1B2x3D4E5F6_6.2.0_2.dat",
                                     QFileInfo(file.fileName()).fileName()}));
        // Bodies arrive unchanged: the app log, the translated text and the file contents.
        QCOMPARE(request.attachments.at(0).body, QByteArray("app log one"));
        QCOMPARE(request.attachments.at(2).body, QByteArray("translated one"));
        QCOMPARE(request.attachments.at(4).body, QByteArray("PNGDATA"));
    }

    void failedSecondAttachmentResumesThere()
    {
        m_upload->addLogs("first");
        m_upload->addLogs("second");
        m_upload->addLogs("third");
        QSignalSpy failed(m_upload.get(), &ReportIssueWebService::uploadFailed);
        QSignalSpy finished(m_upload.get(), &ReportIssueWebService::uploadFinished);
        const int before = m_support->requests().size();
        // The first attachment goes through, the second gets a server error.
        const QString key = QStringLiteral("SR-%1").arg(before + 1001);
        // Two faults queued on that path in order: the first attachment is only delayed and
        // succeeds, and the second gets a 503.
        m_server.injectFault({ServiceFault::Delay, SupportService::attachmentsPath(key), 0, 0, 1});
        m_server.injectFault({ServiceFault::Error, SupportService::attachmentsPath(key), 503, 0, 1,
                              "{\"Message\":\"Storage is full\"}"});
        m_upload->upload();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(m_upload->state(), ReportIssueWebService::UploadState::Failed);
        // A 503 maps to NetworkError, and the service's Message becomes the reason after 'Server
        // replied: '.
        QCOMPARE(m_upload->lastError().errorCode(), VaxonError::NetworkError);
        QCOMPARE(m_upload->errorReason(), QString("Server replied: Storage is full"));
        // Progress stays strictly between 0 and 1, since part of the work was done.
        QVERIFY(m_upload->uploadProgress() > 0 && m_upload->uploadProgress() < 1);

        // Calling upload() again after the failure resumes: the existing request is reused and
        // only the remaining attachments are sent.
        m_upload->upload();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(m_support->requests().size(), before + 1); // no new request
        // The server's raw record also shows no second request being created.
        QCOMPARE(m_server.requestsTo(SupportService::RequestsPath).size(), before + 1);
        QStringList names;
        const auto attachments = m_support->requests().last().attachments;
        for (const FormPart &part : attachments)
            names << QString::fromUtf8(*part.fileName);
        // All three attachments end up on the one request, in their original order.
        QCOMPARE(names, (QStringList{"logs_1.txt", "logs_2.txt", "logs_3.txt"}));
        QCOMPARE(m_upload->uploadProgress(), 1.0f);
    }

    void badRequestAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        // A key that is not a string is treated like a missing key: GeneralError with no server
        // reason.
        QTest::newRow("key is a number") << 200 << QByteArray("{\"key\":42}") << int(VaxonError::GeneralError)
                                         << "Malformed server response" << QString();
        QTest::newRow("no key") << 200 << QByteArray("{}") << int(VaxonError::GeneralError)
                                << "Malformed server response" << QString();
        // An unparsable body also gives GeneralError; its text is not compared.
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << int(VaxonError::GeneralError) << QString()
                                  << QString();
        // A 500 with a plain-text body gives NetworkError, and the raw body becomes the reason.
        QTest::newRow("plain-text error") << 500 << QByteArray("gateway broke") << int(VaxonError::NetworkError)
                                          << QString() << "gateway broke";
    }
    void badRequestAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        m_server.injectFault({ServiceFault::Error, SupportService::RequestsPath, status, 0, 1, body});
        QSignalSpy failed(m_upload.get(), &ReportIssueWebService::uploadFailed);
        m_upload->upload();
        QTRY_COMPARE(failed.size(), 1);
        const Error error = failed.first().at(0).value<Error>();
        QCOMPARE(int(error.errorCode()), code);
        // An empty text column means the error text is not compared.
        if (!text.isEmpty())
            QCOMPARE(error.text(), text);
        QCOMPARE(m_upload->errorReason(), reason);
        // A failure also ends the uploading state.
        QVERIFY(!m_upload->isUploading());
    }

    // An answer may quote what the report holds, in any shape: the log keeps
    // its lines and shows the answer's shape, never a value of it.
    void answersQuotingTheReportStayOutOfTheLog_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        // Expected lines give the error kind and code for the status, the host and path, then the
        // body's shape: sorted object keys with value kinds, strings as text(length), arrays as an
        // item count with the first item's shape.
        QTest::newRow("refusal with a message")
            << 400 << QByteArray(R"({"Message":"No reporter user@example.com for: It blinks red"})")
            << "Server error ProtocolInvalidOperationError (302), HTTP 400 [127.0.0.1/api/requests]/302 - "
               "{Message: text(47)}";
        QTest::newRow("refusal with an array of errors")
            << 422
            << QByteArray(R"([{"field":"description","message":"'It blinks red' is too short"},)"
                          R"({"field":"email","message":"user@example.com is unknown"}])")
            << "Server error UnknownContentError (299), HTTP 422 [127.0.0.1/api/requests]/299 - "
               "[2 items: {field: text(11), message: text(28)}]";
        QTest::newRow("refusal in plain text")
            << 400 << QByteArray("Refused: user@example.com wrote It blinks red")
            << "Server error ProtocolInvalidOperationError (302), HTTP 400 [127.0.0.1/api/requests]/302 - not JSON";
        QTest::newRow("refusal naming the reporter's fields")
            << 409
            << QByteArray(R"({"emailAddress":"user@example.com","phoneNumber":"+15551234567",)"
                          R"("userId":"u-82913","apiKey":"k-secret-77"})")
            << "Server error ContentConflictError (206), HTTP 409 [127.0.0.1/api/requests]/206 - "
               "{apiKey: text(11), emailAddress: text(16), phoneNumber: text(12), userId: text(7)}";
        QTest::newRow("acceptance quoting the reporter")
            << 200 << QByteArray(R"({"key":"SR-7","reporter":{"emailAddress":"user@example.com"}})")
            << "Response JSON is {key: text(4), reporter: {emailAddress: text(16)}}";
    }
    void answersQuotingTheReportStayOutOfTheLog()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        m_upload->setDescription("It blinks red");
        m_upload->setEmail("user@example.com");
        m_server.injectFault({ServiceFault::Error, SupportService::RequestsPath, status, 0, 1, body});
        CapturedLogs logs;
        QSignalSpy failed(m_upload.get(), &ReportIssueWebService::uploadFailed);
        QSignalSpy finished(m_upload.get(), &ReportIssueWebService::uploadFinished);
        m_upload->upload();
        QTRY_COMPARE(failed.size() + finished.size(), 1);
        QCOMPARE(finished.size(), status == 200 ? 1 : 0);
        if (status != 200)
            QVERIFY(!m_upload->errorReason().isEmpty()); // the user still reads the service's reason
        // Any captured line containing one of these fragments of the report counts as a leak; an
        // empty result means none leaked.
        const QString leaked = logs.privateLine({"It blinks red", "example.com", "15551234567", "u-82913", "k-secret"});
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked));
        // The expected line is the shape line followed by the body's byte count in parentheses.
        const QString expected = line + QStringLiteral(" (%1 bytes)").arg(body.size());
        QString seen; // the line of the same kind, for the failure message
        for (const std::string &text : logs.programTexts()) {
            if (text == expected.toStdString())
                return;
            // Keeps a line sharing the first 12 characters, so a mismatch shows what was logged
            // instead.
            if (text.rfind(line.left(12).toStdString(), 0) == 0)
                seen = QString::fromStdString(text);
        }
        // Reached only when no captured line matched exactly.
        QFAIL(qPrintable("expected: " + expected + "\n   logged: " + seen));
    }

    void cancelWhilePostingEndsInFailed()
    {
        m_server.injectFault({ServiceFault::Silence, SupportService::RequestsPath, 0, 0, 1});
        QSignalSpy failed(m_upload.get(), &ReportIssueWebService::uploadFailed);
        m_upload->upload();
        // Waits until the server holds the request, so the cancel hits a request in flight.
        QTRY_COMPARE(m_server.heldRequests(), 1);
        m_upload->cancelUpload();
        QTRY_COMPARE(failed.size(), 1);
        // Cancelling in flight ends in Failed and emits uploadFailed.
        QCOMPARE(m_upload->state(), ReportIssueWebService::UploadState::Failed);
        // A second cancel, made from Failed, returns the service to Idle.
        m_upload->cancelUpload();
        QCOMPARE(m_upload->state(), ReportIssueWebService::UploadState::Idle);
    }

    void resetDropsQueuedAttachments()
    {
        m_upload->addLogs("from the previous report");
        m_upload->addFile("/home/user/secret/old.txt", openBuffer("old"));
        // reset drops the queued log and file, so only the log added afterwards is sent.
        m_upload->reset();
        m_upload->addLogs("new");
        QSignalSpy finished(m_upload.get(), &ReportIssueWebService::uploadFinished);
        m_upload->upload();
        QTRY_COMPARE(finished.size(), 1);
        const auto attachments = m_support->requests().last().attachments;
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments.first().body, QByteArray("new"));
    }

    void fileNamesSentAreSafeBaseNames()
    {
        m_upload->addFile("/home/user/Documents/log.txt", openBuffer("1"));
        m_upload->addFile("/other/place/log.txt", openBuffer("2"));
        m_upload->addFile("/x/archive.tar.gz", openBuffer("3"));
        m_upload->addFile("/y/archive.tar.gz", openBuffer("4"));
        m_upload->addFile("/z/README", openBuffer("5"));
        m_upload->addFile("/w/README", openBuffer("6"));
        m_upload->addFile(QStringLiteral("/v/we\"ird\\na\rme.txt"), openBuffer("7"));
        QSignalSpy finished(m_upload.get(), &ReportIssueWebService::uploadFinished);
        m_upload->upload();
        QTRY_COMPARE(finished.size(), 1);
        QStringList names;
        const auto attachments = m_support->requests().last().attachments;
        for (const FormPart &part : attachments)
            names << QString::fromUtf8(*part.fileName);
        QCOMPARE(names.size(), 7);
        // The first use of a base name keeps it; a repeat becomes a 36-character UUID keeping the
        // extension from the first dot, so archive.tar.gz gives a UUID plus .tar.gz and README
        // gives a UUID plus a bare dot.
        QCOMPARE(names.at(0), QString("log.txt"));
        QVERIFY(QRegularExpression("^[0-9a-f-]{36}\\.txt$").match(names.at(1)).hasMatch());
        QCOMPARE(names.at(2), QString("archive.tar.gz"));
        QVERIFY(QRegularExpression("^[0-9a-f-]{36}\\.tar\\.gz$").match(names.at(3)).hasMatch());
        QCOMPARE(names.at(4), QString("README"));
        QVERIFY(QRegularExpression("^[0-9a-f-]{36}\\.$").match(names.at(5)).hasMatch());
        // Quotes, backslashes and carriage returns become underscores, turning the name given
        // above into we_ird_na_me.txt.
        QCOMPARE(names.at(6), QString("we_ird_na_me.txt"));
        // No recorded request carries the local directory path.
        for (const auto &received : m_server.requests())
            QVERIFY(!received.body.contains("/home/user"));
    }

    void macAndFirmwareRules()
    {
        PendingSupportRequest pending;
        // Builds the request JSON for the pending report with user id u-1 and returns only its
        // tags.
        const auto tagsOf = [&](const QString &email = {}) {
            return QJsonDocument::fromJson(ReportIssueRequestCreator::createRequestJSON(pending, email, deviceId, "u-1"))
                .object()
                .value("tags")
                .toObject();
        };
        pending.firmwareOverride = "6.0.0";
        // firmwareVersion is sent only together with a valid MAC, even when an override is set.
        QVERIFY(!tagsOf().contains("firmwareVersion")); // no valid MAC
        QCOMPARE(tagsOf().value("user").toString(), QString("u-1"));
        pending.newestRingLog = ringLog("A1B2*3D4E5F6", "6.2.1", "r", "", 1);
        QVERIFY(!tagsOf().contains("mac")); // the serial with its asterisk fails the check
        // macOverride replaces the ring log's serial; with a valid MAC, the firmware override
        // 6.0.0 wins over the ring log's 6.2.1.
        pending.macOverride = "001122334455";
        QCOMPARE(tagsOf().value("mac").toString(), QString("001122334455"));
        QCOMPARE(tagsOf().value("firmwareVersion").toString(), QString("6.0.0"));
        pending.tags = {{"email", "tag@example.com"}};
        // The email tag applies when no address is passed; a passed address wins over it.
        QCOMPARE(tagsOf().value("email").toString(), QString("tag@example.com"));
        QCOMPARE(tagsOf("prop@example.com").value("email").toString(), QString("prop@example.com"));

        ReportIssueWebService upload(accountStore(), createNetworkAccessManager());
        // setRingMac keeps only values that pass the MAC check; any other value leaves the
        // override unset.
        upload.setRingMac("not-a-mac");
        QVERIFY(!upload.pending().macOverride);
        upload.setRingMac("AABBCCDDEEFF");
        QCOMPARE(upload.pending().macOverride.value_or(QString()), QString("AABBCCDDEEFF"));
    }

    void userFilesAreStreamedNotReadWhole()
    {
        // An 8 MiB file, large enough that reading it whole would show up in the largest read.
        constexpr qint64 size = 8 * 1024 * 1024;
        auto reads = std::make_shared<CountingDevice::Reads>();
        m_upload->addFile("/tmp/big.bin", std::make_unique<CountingDevice>(size, reads));
        QSignalSpy finished(m_upload.get(), &ReportIssueWebService::uploadFinished);
        QSignalSpy progress(m_upload.get(), &ReportIssueWebService::uploadProgressChanged);
        m_upload->upload();
        // A longer timeout for the larger upload.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(m_support->requests().last().attachments.last().body.size(), size);
        QCOMPARE(reads->total, size);
        // No single read reaches a quarter of the file (2 MiB), so the file was read in pieces.
        QVERIFY2(reads->largest < size / 4, qPrintable(QString::number(reads->largest)));
        // More than two progress signals means progress was reported during the transfer, not only
        // at its start and end.
        QVERIFY(progress.size() > 2); // the bar moves while the file goes out
    }

    void proxyDeviceOutlivesItsSource()
    {
        auto source = openBuffer("abcdef");
        // The proxy reads through a pointer to the source without owning it.
        ProxyReadOnlyIODevice proxy(source.get());
        QVERIFY(proxy.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QCOMPARE(proxy.read(3), QByteArray("abc"));
        // While the source lives, the size comes from it.
        QCOMPARE(proxy.size(), 6);
        source.reset();
        // Once the source is gone, the proxy acts as an empty device: at end, size 0, no seek, no
        // data, and writes fail.
        QVERIFY(proxy.atEnd());
        QCOMPARE(proxy.size(), 0);
        QCOMPARE(proxy.bytesAvailable(), 0);
        QVERIFY(!proxy.seek(0));
        QVERIFY(proxy.read(3).isEmpty());
        QCOMPARE(proxy.write("x"), -1);
    }

private:
    // Declared first, so the server outlives the support service and the uploader that use it.
    LocalWebServices m_server;
    std::unique_ptr<SupportService> m_support;
    std::unique_ptr<ReportIssueWebService> m_upload;
};

QTEST_MAIN(TestReportIssue)
#include "tst_reportissue.moc"
