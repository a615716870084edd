/* The interface of the keyboard engine (libtwkeys): the one export
 * INITKBDMAC, its operation table, the IDE's service table and the records
 * both sides read. In-process records: pointers are native width, fields
 * keep their order and meaning. */
#ifndef IDE_EDITOR_KEYBOARD_KBDENGINE_H
#define IDE_EDITOR_KEYBOARD_KBDENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KBD_VERSION 0x04040000u

/* Key code bits. */
#define KBD_VIRTUAL 0x800000u
#define KBD_SHIFT 0x400000u
#define KBD_ALT 0x200000u
#define KBD_CTRL 0x100000u
#define KBD_KEYPAD 0x080000u

#define KBD_CELLS 20
#define KBD_TAG_INTEGER 1

#pragma pack(push, 1)

typedef struct KbdKeyContext {
  int32_t result;
  int16_t cellCount;
  int32_t cells[KBD_CELLS];
  void* target; /* the pair {engine table, edit control} */
  uint8_t typingGroup;
  uint16_t character;
} KbdKeyContext;

/* (probe, command handle, key code, target) -> handled. */
typedef int (*KbdKeyHandler)(int probe, void* command, uint32_t key, void* target);
/* (argument, context). */
typedef void (*KbdCommandHandler)(uintptr_t argument, KbdKeyContext* context);

typedef struct KbdBinding {
  uint16_t reserved;
  uint32_t key;
  KbdKeyHandler handler;
  void* command;
} KbdBinding;

typedef struct KbdScopeEntry {
  uint16_t reserved;
  uint32_t key;
  KbdKeyHandler handler;
  uint32_t zero;
} KbdScopeEntry;

/* A temporary scope pushed by the IDE. */
typedef struct KbdScopeDescriptor {
  void* link;
  const char* name;
  uint8_t staysOnTop;
  uint16_t entryCount;
  KbdScopeEntry defaultEntry;
  KbdScopeEntry entries[1];
} KbdScopeDescriptor;

typedef struct KbdCommandEntry {
  uint16_t zero1;
  const char* name;
  uint16_t zero2;
  KbdCommandHandler handler;
  uintptr_t argument;
} KbdCommandEntry;

#pragma pack(pop)

/* Keymap reading: (stream, buffer, count) -> bytes read, 0 at the end. */
typedef int32_t (*KbdReadProc)(void* stream, char* buffer, int32_t count);

/* The IDE's services, slots 0-18. */
typedef struct KbdServices {
  void (*FatalStop)(const char* text);
  void* (*Allocate)(size_t size);
  void* (*Reallocate)(void* block, size_t size);
  void (*Free)(void* block);
  long (*DecimalToInteger)(const char* text, const char** end);
  int (*IsLetter)(int c);
  int (*IsDigit)(int c);
  int (*IsUpper)(int c);
  int (*IsHexDigit)(int c);
  int (*CompareNoCase)(const char* a, const char* b);
  long (*TextToInteger)(const char* text, const char** end, int base);
  int (*ToUpper)(int c);
  void* (*OpenFile)(const char* name, int write);
  int32_t (*Read)(void* handle, void* buffer, int32_t count);
  int64_t (*Seek)(void* handle, int64_t distance, int method);
  int32_t (*Write)(void* handle, const void* buffer, int32_t count);
  void (*Close)(void* handle);
  void (*Nothing)(void*, void*, void*, void*, void*, void*);
  KbdKeyHandler RunBinding;
} KbdServices;

/* The engine's operations; slots not listed are unused (null). */
typedef struct KbdOperations {
  void* slot0;
  void* slot1;
  void (*DefineCommands)(const KbdCommandEntry* entries, uint16_t count);              /* 2 */
  void* slot3;
  void (*ShutDown)(void);                                                              /* 4 */
  void (*RemoveTempScope)(KbdScopeDescriptor* descriptor);                              /* 5 */
  void (*FinishStartup)(void);                                                         /* 6 */
  void (*RunCommand)(void* frame, void* command, KbdKeyContext* context);               /* 7 */
  int (*LoadKeymap)(void* stream, KbdReadProc read);                                   /* 8 */
  int (*SelectDefaultKeymap)(void);                                                    /* 9 */
  void* slot10;
  const KbdBinding* (*BindingOf)(uint32_t key);                                        /* 11 */
  uint32_t (*KeyCodeOfChar)(int character, int modifiers);                             /* 12 */
  KbdScopeDescriptor* (*PopTempScope)(void);                                           /* 13 */
  void (*LeaveScope)(const char* name);                                                /* 14 */
  void (*PushTempScope)(KbdScopeDescriptor* descriptor);                                /* 15 */
  void (*EnterScope)(const char* name);                                                /* 16 */
  void* slot17;
  void (*DefineScope)(const char* name, KbdKeyHandler defaultHandler, void* reserved); /* 18 */
  int (*ParseCommandName)(const char* name, void** command);                            /* 19 */
  int (*KeyCodeOfCommand)(const char* name, uint32_t* first, uint32_t* second);         /* 20 */
} KbdOperations;

/* The one export: the default keymap's text and size, the services, the
 * version. Null for a version it does not speak. */
typedef KbdOperations* (*KbdInitProc)(const char* defaultKeymap, size_t size, const KbdServices* services,
                                      uint32_t version);

#ifdef __cplusplus
}
#endif

#endif
