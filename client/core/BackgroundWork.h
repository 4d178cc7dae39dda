#pragma once

#include <exception>
#include <functional>

class QObject;

namespace ats::db {
class Connection;
}

namespace ats::client {

class DataModule;

// Calls fn later on the thread of context (from any thread). Context must live until then.
void postTo(QObject* context, std::function<void()> fn);

// Runs work on a thread of its own; done follows on context's thread with the failure that ended
// the work (null when it ran through). The program waits for the work when it ends meanwhile.
void runOnWorker(QObject* context, std::function<void()> work, std::function<void(std::exception_ptr)> done);

// The same for database work: the thread opens an attachment of its own to the data module's
// database (the module's connection stays with the window thread) and closes it afterwards.
void runDatabaseWork(DataModule& dataModule, QObject* context, std::function<void(db::Connection&)> work,
                     std::function<void(std::exception_ptr)> done);

// Tells the user why background work failed, on the window thread: a database error through the
// data module's error translation, any other error with its text.
void reportWorkFailure(DataModule& dataModule, std::exception_ptr failure);

} // namespace ats::client
