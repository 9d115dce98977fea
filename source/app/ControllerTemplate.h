// The pairing of a controller (data and logic, no widgets) with its view.
//
// The controller reaches its view through an abstract interface class; the
// view reaches its controller through a plain pointer. The two templates
// settle who deletes whom:
// - deleting the controller first deletes its view (destroyView);
// - deleting the view first deletes the controller only when the controller
//   answers true to ownedByView; otherwise the controller lives on with a
//   null view.
// Each side clears the other side's pointer before deleting it, so nothing
// is deleted twice whichever side goes first.
//
// An interface class derives from InterfaceTemplate<Controller, Interface>
// and adds its own pure operations. Both sides live on the main thread.
#pragma once

template <class Interface> class ControllerTemplate {
  public:
    ControllerTemplate() = default;
    ControllerTemplate(const ControllerTemplate&) = delete;
    ControllerTemplate& operator=(const ControllerTemplate&) = delete;

    virtual ~ControllerTemplate() {
        Interface* bound = view;
        view = nullptr;
        if (bound != nullptr) {
            static_assert(sizeof(Interface) > 0, "the interface class must be complete here");
            bound->controller = nullptr;
            bound->destroyView();
        }
    }

    // Whether deleting the view deletes this controller.
    virtual bool ownedByView() const { return false; }

    Interface* view = nullptr;
};

template <class Controller, class Interface> class InterfaceTemplate {
  public:
    InterfaceTemplate() = default;
    InterfaceTemplate(const InterfaceTemplate&) = delete;
    InterfaceTemplate& operator=(const InterfaceTemplate&) = delete;

    virtual ~InterfaceTemplate() {
        Controller* bound = controller;
        controller = nullptr;
        if (bound != nullptr) {
            static_assert(sizeof(Controller) > 0, "the controller class must be complete here");
            bound->view = nullptr;
            if (bound->ownedByView())
                delete bound;
        }
    }

    // Deletes the view object. Views that are not allocated with new
    // (or are owned elsewhere) override it.
    virtual void destroyView() { delete this; }

    Controller* controller = nullptr;
};

// Binds a pair in one step, before the controller is used. A side that is
// already bound elsewhere is unbound from its old partner first.
template <class Controller, class Interface>
void bindControllerAndView(Controller& controller, Interface& view) {
    if (controller.view != nullptr && controller.view != &view)
        controller.view->controller = nullptr;
    if (view.controller != nullptr && view.controller != &controller)
        view.controller->view = nullptr;
    controller.view = &view;
    view.controller = &controller;
}
