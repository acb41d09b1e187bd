// The economy's own fields, open to the tests that build its worlds by
// hand: fields_of(economy).profile.money = 5000. The product reads the
// economy through its accessors and changes it through its operations.
#pragma once

#include "game/economy_ctrl.h"

// Gives read and write access to an economy_ctrl_t's members through references bound in the
// constructor. It holds no state of its own, so a write through it lands in the economy at once,
// without passing through the economy's operations. fields_of makes one for a single expression,
// while a longer set-up can keep a named one. Either way the economy must outlive it.
struct economy_test_access {
  // Adding a field takes a declaration below and an initializer here, since an unbound reference
  // member does not compile.
  explicit economy_test_access(economy_ctrl_t& e)
      : target_on(e.target_on),
        target_position(e.target_position),
        week_index(e.week_index),
        next_truck_number(e.next_truck_number),
        cheat_used(e.cheat_used),
        cargo_count(e.cargo_count),
        cargos(e.cargos),
        randomizer(e.randomizer),
        job_trailers(e.job_trailers),
        dock_count(e.dock_count),
        route_plans(e.route_plans),
        docks(e.docks),
        start_position(e.start_position),
        arrow_shown(e.arrow_shown),
        on_route(e.on_route),
        off_route_timer(e.off_route_timer),
        arrow_model(e.arrow_model),
        arrow_matrix(e.arrow_matrix),
        arrow_heading(e.arrow_heading),
        heading_snap(e.heading_snap),
        route_look_ahead(e.route_look_ahead),
        jobs(e.jobs),
        offered_jobs(e.jobs.offered_jobs),
        hauled_jobs(e.jobs.hauled_jobs),
        expiry_cursor(e.jobs.expiry_cursor_),
        events(e.events),
        driver_count(e.driver_count),
        drivers(e.drivers),
        mode(e.mode),
        profile(e.profile),
        target_marker(e.target_marker),
        city_docks(e.city_docks),
        city_count(e.city_count),
        job_ready_notice(e.job_ready_notice),
        upgrade_pending(e.upgrade_pending),
        cheat_cargo_step(e.cheat_cargo_step),
        win_pending(e.win_pending),
        won(e.won) {}
  // decltype repeats the member's declared type, so a type change in the economy carries over
  // here, and an array member would keep its bound.
  decltype(economy_ctrl_t::target_on)& target_on;
  decltype(economy_ctrl_t::target_position)& target_position;
  decltype(economy_ctrl_t::week_index)& week_index;
  decltype(economy_ctrl_t::next_truck_number)& next_truck_number;
  decltype(economy_ctrl_t::cheat_used)& cheat_used;
  decltype(economy_ctrl_t::cargo_count)& cargo_count;
  // Where this is a pointer, the reference is to the pointer itself: assigning a new array of 2
  // replaces the economy's own, and cargo_count must be set to 2 separately.
  decltype(economy_ctrl_t::cargos)& cargos;
  decltype(economy_ctrl_t::randomizer)& randomizer;
  decltype(economy_ctrl_t::job_trailers)& job_trailers;
  decltype(economy_ctrl_t::dock_count)& dock_count;
  decltype(economy_ctrl_t::route_plans)& route_plans;
  decltype(economy_ctrl_t::docks)& docks;
  decltype(economy_ctrl_t::start_position)& start_position;
  decltype(economy_ctrl_t::arrow_shown)& arrow_shown;
  decltype(economy_ctrl_t::on_route)& on_route;
  decltype(economy_ctrl_t::off_route_timer)& off_route_timer;
  decltype(economy_ctrl_t::arrow_model)& arrow_model;
  decltype(economy_ctrl_t::arrow_matrix)& arrow_matrix;
  decltype(economy_ctrl_t::arrow_heading)& arrow_heading;
  decltype(economy_ctrl_t::heading_snap)& heading_snap;
  decltype(economy_ctrl_t::route_look_ahead)& route_look_ahead;
  // The job book, and its lists and cursor by their own names.
  decltype(economy_ctrl_t::jobs)& jobs;
  // The same object as jobs.offered_jobs, so changes made by either route show in both.
  decltype(job_book_t::offered_jobs)& offered_jobs;
  decltype(job_book_t::hauled_jobs)& hauled_jobs;
  decltype(job_book_t::expiry_cursor_)& expiry_cursor;
  decltype(economy_ctrl_t::events)& events;
  decltype(economy_ctrl_t::driver_count)& driver_count;
  decltype(economy_ctrl_t::drivers)& drivers;
  decltype(economy_ctrl_t::mode)& mode;
  // Its driver list can hold addresses of elements of drivers, so put that array in place before
  // appending them, and do not replace it afterwards.
  decltype(economy_ctrl_t::profile)& profile;
  decltype(economy_ctrl_t::target_marker)& target_marker;
  decltype(economy_ctrl_t::city_docks)& city_docks;
  decltype(economy_ctrl_t::city_count)& city_count;
  decltype(economy_ctrl_t::job_ready_notice)& job_ready_notice;
  decltype(economy_ctrl_t::upgrade_pending)& upgrade_pending;
  decltype(economy_ctrl_t::cheat_cargo_step)& cheat_cargo_step;
  decltype(economy_ctrl_t::win_pending)& win_pending;
  decltype(economy_ctrl_t::won)& won;
};

// Returning by value is fine for a one-line write: the temporary goes at the end of the statement,
// but its references lead to e.
inline economy_test_access fields_of(economy_ctrl_t& e) { return economy_test_access(e); }
// e is dereferenced unchecked, so it must not be null.
inline economy_test_access fields_of(economy_ctrl_t* e) { return economy_test_access(*e); }
