// The natives of com.corvane.dq.sql.metadata.NativeMetaData: list the data
// sources of the system's ODBC driver manager.
//
// Name and description arrays: byte 0 holds the text's length, bytes 1 onward
// the text, NUL-terminated. The room for text and NUL is the array's length
// less 1, and at most 256, so that the length byte can always hold the length.
#include <jni.h>
#include <sql.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "OdbcEnvTable.h"

namespace {

odbcmeta::OdbcEnvTable gEnvironments;

constexpr jsize kMaxRoom = 256;

// One text array while SQLDataSources fills it: the array's text room copied
// out (so that text the driver manager leaves alone stays as it was), one byte
// more than the room so that the room is always NUL-terminated.
struct TextArea {
    jbyteArray array;
    jsize length;
    SQLSMALLINT room;
    std::vector<char> bytes;

    TextArea(JNIEnv* env, jbyteArray a) : array(a), length(env->GetArrayLength(a)) {
        room = static_cast<SQLSMALLINT>(std::clamp<jsize>(length - 1, 0, kMaxRoom));
        bytes.assign(static_cast<std::size_t>(room) + 1, '\0');
        if (room > 0) env->GetByteArrayRegion(array, 1, room, reinterpret_cast<jbyte*>(bytes.data()));
    }

    SQLCHAR* Buffer() { return reinterpret_cast<SQLCHAR*>(bytes.data()); }

    // Writes back the text up to its NUL (cut to the room less the NUL) and its length byte.
    void Store(JNIEnv* env) {
        if (length < 1) return;
        const std::size_t text = room > 0 ? strnlen(bytes.data(), static_cast<std::size_t>(room) - 1) : 0;
        bytes[text] = '\0';
        if (room > 0) env->SetByteArrayRegion(array, 1, static_cast<jsize>(text + 1), reinterpret_cast<jbyte*>(bytes.data()));
        const jbyte lengthByte = static_cast<jbyte>(text & 0xFF);
        env->SetByteArrayRegion(array, 0, 1, &lengthByte);
    }
};

void ThrowNullPointer(JNIEnv* env, const char* what) {
    if (jclass npe = env->FindClass("java/lang/NullPointerException")) env->ThrowNew(npe, what);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_corvane_dq_sql_metadata_NativeMetaData_getOdbcEnv(JNIEnv*, jobject) {
    SQLHENV handle = SQL_NULL_HENV;
    const SQLRETURN rc = SQLAllocEnv(&handle);
    if (rc != SQL_SUCCESS) {
        // An environment allocated with a warning is not handed out: free it rather than lose it.
        if (rc == SQL_SUCCESS_WITH_INFO && handle != SQL_NULL_HENV) SQLFreeEnv(handle);
        return 0;
    }
    const jint number = gEnvironments.Add(handle);
    if (number == 0) SQLFreeEnv(handle);
    return number;
}

JNIEXPORT jint JNICALL Java_com_corvane_dq_sql_metadata_NativeMetaData_freeOdbcEnv(JNIEnv*, jobject, jint number) {
    void* handle = gEnvironments.Find(number);
    if (!handle) return SQL_INVALID_HANDLE;
    const SQLRETURN rc = SQLFreeEnv(static_cast<SQLHENV>(handle));
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) gEnvironments.Remove(number);
    return rc;
}

JNIEXPORT jboolean JNICALL Java_com_corvane_dq_sql_metadata_NativeMetaData_getOdbcDataSource(
    JNIEnv* env, jobject, jint number, jboolean first, jbyteArray name, jbyteArray description) {
    if (!name || !description) {
        ThrowNullPointer(env, !name ? "name array is null" : "description array is null");
        return JNI_FALSE;
    }
    void* handle = gEnvironments.Find(number);
    if (!handle) return JNI_FALSE;
    TextArea nameArea(env, name);
    TextArea descriptionArea(env, description);
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    const SQLRETURN rc = SQLDataSources(static_cast<SQLHENV>(handle), first ? SQL_FETCH_FIRST : SQL_FETCH_NEXT,
                                        nameArea.Buffer(), nameArea.room, &nameLength, descriptionArea.Buffer(),
                                        descriptionArea.room, &descriptionLength);
    nameArea.Store(env);
    descriptionArea.Store(env);
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
