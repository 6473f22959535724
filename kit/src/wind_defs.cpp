// Definition procedures registered as code resources, by type.
#include "kit/list.h"
#include "kit/menu.h"
#include "kit/window.h"

// A zero on passes a null procedure down, which kitRegisterWDEF treats as removal of the id; proc
// itself is then ignored. Types other than these four are dropped without telling the caller.
void kitRegisterCodeResource(int16_t on, ResType type, int16_t id, ProcPtr proc) {
    ProcPtr p = on ? proc : nullptr;
    switch (type) {
        case kitFourCC("WDEF"): kitRegisterWDEF(id, (WindowDefProcPtr)(void *)p); break;
        case kitFourCC("MDEF"): kitRegisterMDEF(id, (MenuDefProcPtr)(void *)p); break;
        case kitFourCC("LDEF"): kitRegisterLDEF(id, (ListDefProcPtr)(void *)p); break;
        case kitFourCC("CDEF"): kitRegisterCDEF(id, (ControlDefProcPtr)(void *)p); break;
        default: break;
    }
}
