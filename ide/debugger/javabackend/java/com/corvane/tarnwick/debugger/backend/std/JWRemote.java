package com.corvane.tarnwick.debugger.backend.std;

import java.rmi.Remote;
import java.rmi.RemoteException;

/**
 * One remote entry point: a named call with its arguments (Strings, Integers,
 * String arrays, remotes). Every call carries the session's key; a call
 * without it is refused.
 */
public interface JWRemote extends Remote {
    Object call(String key, String method, Object[] args) throws RemoteException;
}
