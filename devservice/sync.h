#pragma once

namespace kivo::dev {

class Router;
class Service;

// POST /sync: takes a device's study events (each event id once per
// student), grades answers, and returns the student's change stream after
// the device's cursor.
void registerSyncRoutes(Router& router, Service& service);

}  // namespace kivo::dev
