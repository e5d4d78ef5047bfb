#pragma once

#include "http.h"

#include <string>

namespace kivo::dev {

class Router;
class Service;
struct Account;

// Weak knowledge points of a lesson, as [{"knowledgeId", "label"}], in card order.
Json weakPointsOf(Service& service, const std::string& studentId, const std::string& lessonId);

// Records that the student worked on a lesson now (resume, lesson status,
// study days).
void markStudy(Service& service, const std::string& studentId, const std::string& lessonId,
               const std::string& mode);

// GET /study/overview, GET /mastery, POST /recommendations.
void registerProgressRoutes(Router& router, Service& service);

}  // namespace kivo::dev
