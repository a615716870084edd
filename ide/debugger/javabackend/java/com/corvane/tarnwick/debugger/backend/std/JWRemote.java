package com.corvane.tarnwick.debugger.backend.std;

import java.rmi.Remote;
import java.rmi.RemoteException;

/** One remote entry point: a named call with its arguments (Strings, Integers, String arrays, remotes). */
public interface JWRemote extends Remote {
    Object call(String method, Object[] args) throws RemoteException;
}
