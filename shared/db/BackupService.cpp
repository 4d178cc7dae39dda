/*
 * Runs a backup or restore as a service task on the database server and blocks until it ends.
 * backup and restore only assemble a request block; run attaches to the service manager, starts
 * the request and then queries for output in a loop. parseAnswer turns each answer into a line for
 * the caller's handler or the signal to stop. Since that signal comes from the verbose output,
 * every request has to carry the verbose tag.
 */
#include "shared/db/BackupService.h"

#include "shared/db/FirebirdApi.h"

#include <ibase.h>

#include <cstring>
#include <vector>

namespace ats::db {

namespace {

constexpr unsigned kAnswerSize = 16384;

// Reads an isc_info_svc_line answer: the line, and whether the service has ended
// (an empty line with no more data to come).
struct ServiceAnswer {
    std::string line;
    bool ended = false;
};

// Walks the tagged items of one answer. Items without a complete line leave the result empty and
// not ended, which makes run query again.
ServiceAnswer parseAnswer(const unsigned char* answer, unsigned size) {
    ServiceAnswer result;
    unsigned i = 0;
    while (i < size && answer[i] != isc_info_end) {
        const unsigned char item = answer[i++];
        if (item == isc_info_svc_line) {
            if (i + 2 > size)
                break;
            // The length is two bytes, low byte first: 0x05 0x01 means 5 + 256 = 261 characters.
            const unsigned length = static_cast<unsigned>(answer[i]) | static_cast<unsigned>(answer[i + 1])
                                                                           << 8;
            i += 2;
            // The copy is clamped to the bytes left in the buffer. If the stated length runs past
            // them, the step below moves i beyond size and the loop ends.
            result.line.assign(reinterpret_cast<const char*>(answer + i), std::min(length, size - i));
            result.ended = length == 0;
            i += length;
        } else if (item == isc_info_truncated || item == isc_info_data_not_ready ||
                   item == isc_info_svc_timeout) {
            // Nothing complete yet; ask again.
        } else {
            // The length of an unknown item is not known, so there is no way to step over it to
            // the next one.
            break;
        }
    }
    return result;
}

} // namespace

BackupService::BackupService(ConnectionParams params) : m_params(std::move(params)) {}

void BackupService::backup(const std::string& backupFile, const LineHandler& onLine) {
    // Only the path goes into the request. For "srv:/data/a.fdb" the service gets "/data/a.fdb",
    // while run uses "srv" to choose the manager.
    const ServerPath target = splitServerPath(m_params.database);
    fb::ParameterBlock request(Firebird::IXpbBuilder::SPB_START);
    request.tag(isc_action_svc_backup);
    request.string(isc_spb_dbname, target.path);
    request.string(isc_spb_bkp_file, backupFile);
    request.tag(isc_spb_verbose);
    run("Backing up " + m_params.database + " to " + backupFile, request.data(), request.length(), onLine);
}

void BackupService::restore(const std::string& backupFile, bool replace, int pageSize,
                            const LineHandler& onLine) {
    restore(backupFile, RestoreOptions{replace, pageSize, 0}, onLine);
}

void BackupService::restore(const std::string& backupFile, const RestoreOptions& options,
                            const LineHandler& onLine) {
    const ServerPath target = splitServerPath(m_params.database);
    fb::ParameterBlock request(Firebird::IXpbBuilder::SPB_START);
    request.tag(isc_action_svc_restore);
    request.string(isc_spb_bkp_file, backupFile);
    request.string(isc_spb_dbname, target.path);
    // Exactly one of the two modes is sent: create expects a target that does not exist yet,
    // replace overwrites one.
    request.integer(isc_spb_options, options.replace ? isc_spb_res_replace : isc_spb_res_create);
    // Zero or a negative number sends no item at all, which leaves the value stored in the backup
    // in force; the buffers below follow the same rule.
    if (options.pageSize > 0)
        request.integer(isc_spb_res_page_size, options.pageSize);
    if (options.pageBuffers > 0)
        request.integer(isc_spb_res_buffers, options.pageBuffers);
    request.tag(isc_spb_verbose);
    run("Restoring " + backupFile + " into " + m_params.database, request.data(), request.length(), onLine);
}

void BackupService::run(const std::string& what, const unsigned char* request, unsigned length,
                        const LineHandler& onLine) {
    const ServerPath target = splitServerPath(m_params.database);
    // "srv:/data/a.fdb" attaches to "srv:service_mgr", a local path such as "C:\a.fdb" to plain
    // "service_mgr".
    const std::string manager = target.server.empty() ? "service_mgr" : target.server + ":service_mgr";

    fb::ParameterBlock spb(Firebird::IXpbBuilder::SPB_ATTACH);
    if (!m_params.user.empty())
        spb.string(isc_spb_user_name, m_params.user);
    if (!m_params.password.empty())
        spb.string(isc_spb_password, m_params.password);

    // The progress lines also tell when the service has finished, so they are always asked for.
    Firebird::IProvider* provider = fb::master()->getDispatcher();
    Firebird::IService* service = nullptr;
    // Frees what is left however the loop ends (a failure, or a line handler that throws).
    struct Cleanup {
        // The members are references, so the destructor sees the pointers as they are at exit,
        // including a service set or cleared after this point. The service is released before its
        // provider.
        Firebird::IProvider*& provider;
        Firebird::IService*& service;
        ~Cleanup() {
            fb::releaseQuietly(service);
            fb::releaseQuietly(provider);
        }
    } cleanup{provider, service};
    fb::Status status;
    try {
        service = provider->attachServiceManager(status.get(), manager.c_str(), spb.length(), spb.data());
        service->start(status.get(), length, request);
        const unsigned char items[] = {isc_info_svc_line};
        std::vector<unsigned char> answer(kAnswerSize);
        for (;;) {
            service->query(status.get(), 0, nullptr, sizeof items, items,
                           static_cast<unsigned>(answer.size()), answer.data());
            const ServiceAnswer parsed = parseAnswer(answer.data(), static_cast<unsigned>(answer.size()));
            if (parsed.ended)
                break;
            // An exception from the handler that is not an FbException passes through unchanged
            // and ends the wait.
            if (!parsed.line.empty() && onLine)
                onLine(parsed.line);
        }
        service->detach(status.get());
        // A successful detach has already given up the interface; clearing the pointer keeps
        // Cleanup from releasing it a second time.
        service = nullptr;
    } catch (const Firebird::FbException& failure) {
        throw fb::toDbError(failure.getStatus(), what);
    }
}

} // namespace ats::db
