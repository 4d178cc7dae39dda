/*
 * Moves slow work off the calling thread and brings its outcome back as a queued call.
 * runDatabaseWork wraps the work in a connection of its own and hands it to runOnWorker, which
 * starts a thread, catches what the work throws and passes it to done through postTo. done can
 * then give the failure to reportWorkFailure, where null means success.
 */
#include "client/core/BackgroundWork.h"

#include "client/core/DataModule.h"
#include "shared/db/Connection.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ats::client {

void postTo(QObject* context, std::function<void()> fn) {
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void runOnWorker(QObject* context, std::function<void()> work, std::function<void(std::exception_ptr)> done) {
    QThread* thread = QThread::create([context, work = std::move(work), done = std::move(done)]() mutable {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it travels on
            // as a value.
            failure = std::current_exception();
        }
        postTo(context, [done = std::move(done), failure] { done(failure); });
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // With thread as context object, the connection vanishes when the thread object is deleted, so
    // wait() never meets a dangling pointer.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, thread, [thread] { thread->wait(); });
    thread->start();
}

void runDatabaseWork(DataModule& dataModule, QObject* context, std::function<void(db::Connection&)> work,
                     std::function<void(std::exception_ptr)> done) {
    // The params capture is evaluated here, on the calling thread, so the worker doesn't touch
    // dataModule.
    runOnWorker(
        context,
        [params = dataModule.connection().params(), work = std::move(work)] {
            db::Connection connection(params);
            connection.attach();
            work(connection);
            connection.detach();
        },
        std::move(done));
}

void reportWorkFailure(DataModule& dataModule, std::exception_ptr failure) {
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const db::DbError& error) {
        if (!dataModule.handleDbError(error))
            dataModule.showMessage(errors::MessageKind::Error, QString::fromLocal8Bit(error.what()));
    } catch (const std::exception& error) {
        dataModule.showMessage(errors::MessageKind::Error, QString::fromLocal8Bit(error.what()));
    }
}

} // namespace ats::client
